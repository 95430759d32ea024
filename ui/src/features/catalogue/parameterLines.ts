// The lines of the test form's parameter table and what a save sends of them.
import type { Test, TestCore, TestParameter } from "@/bindings";

export type FieldType = "Numeric" | "Choices";

// A range bound as its field holds it: a number, or the text of a field that is empty or being
// typed ("-", say).
export type Bound = number | string;

// The form's own record of one line. `ready`: committed with its add button, or loaded from
// the stored test; the form always ends with one line that is not ready, the one being typed.
export type ParameterLine = {
  id: string;
  fieldType: FieldType;
  name: string;
  unit: string;
  normal: { min: Bound; max: Bound };
  choices: string[];
  ready: boolean;
};

export type SentParameter = TestParameter<string, { min: number; max: number }, string[]>;

export function blankLine(id: string): ParameterLine {
  return {
    id,
    fieldType: "Numeric",
    name: "",
    unit: "",
    normal: { min: 0, max: 0 },
    choices: [],
    ready: false,
  };
}

// The stored test's parameters in stored order, each committed, then the line to type in.
export function linesOfTest(test: Test | undefined, newId: () => string): ParameterLine[] {
  const stored = (test?.parameters ?? []).map((parameter): ParameterLine => ({
    id: parameter.id,
    fieldType: parameter.fieldType === "Choices" ? "Choices" : "Numeric",
    name: parameter.name,
    unit: parameter.unit,
    normal: { min: parameter.normal.min, max: parameter.normal.max },
    choices: [...parameter.choices],
    ready: true,
  }));
  return [...stored, blankLine(newId())];
}

// A bound as sent: an empty or unreadable field is not a number (the back end refuses it).
export function boundValue(bound: Bound): number {
  if (typeof bound === "number") return bound;
  const text = bound.trim().replaceAll(",", "");
  return text === "" ? Number.NaN : Number(text);
}

// Every line with a name, committed or not, in line order, with all its members: a line keeps
// the unit and range it had as a numeric line when it becomes a choice line, and the reverse.
// Each gets a new identifier, so stored parameter identifiers change on every save.
export function parametersToSend(
  lines: readonly ParameterLine[],
  newId: () => string,
): SentParameter[] {
  return lines
    .filter((line) => line.name !== "")
    .map((line) => ({
      id: newId(),
      fieldType: line.fieldType,
      name: line.name,
      unit: line.unit,
      normal: { min: boundValue(line.normal.min), max: boundValue(line.normal.max) },
      choices: [...line.choices],
    }));
}

export type CommitOutcome = {
  lines: ParameterLine[];
  // Where the focus goes next: the name field of the last line, or nowhere.
  focusLastName: boolean;
};

// The add button of the line being typed. A numeric line needs a name: without one the focus
// goes back to its name field and nothing changes. A choice line is committed as it is.
export function commitLine(
  lines: readonly ParameterLine[],
  index: number,
  newId: () => string,
): CommitOutcome {
  const line = lines[index];
  if (!line || line.ready) return { lines: [...lines], focusLastName: false };
  if (line.fieldType === "Numeric" && line.name === "")
    return { lines: [...lines], focusLastName: true };
  const committed = lines.map((l, i) => (i === index ? { ...l, ready: true } : l));
  return { lines: [...committed, blankLine(newId())], focusLastName: line.fieldType === "Numeric" };
}

export function switchKind(line: ParameterLine): ParameterLine {
  return { ...line, fieldType: line.fieldType === "Numeric" ? "Choices" : "Numeric" };
}

// Whether the catalogue as stored holds the test `id` under the name that was sent: the back
// end answers a save whose name another test has with null too, having written nothing.
export function storedAsSent(catalogue: readonly TestCore[], id: string, name: string): boolean {
  return catalogue.some((test) => test.id === id && test.name === name);
}
