import { describe, expect, it } from "vitest";

import type { Test } from "@/bindings";

import {
  blankLine,
  boundValue,
  commitLine,
  linesOfTest,
  type ParameterLine,
  parametersToSend,
  storedAsSent,
  switchKind,
} from "./parameterLines";

function ids(prefix: string): () => string {
  let n = 0;
  return () => `${prefix}${++n}`;
}

const line = (members: Partial<ParameterLine>): ParameterLine => ({
  ...blankLine("l"),
  ...members,
});

const hemoglobin = line({
  id: "a",
  name: "Hemoglobin",
  unit: "g/dL",
  normal: { min: 12, max: 16 },
  ready: true,
});
const color = line({
  id: "b",
  fieldType: "Choices",
  name: "Color",
  unit: "u",
  normal: { min: 1, max: 2 },
  choices: ["Yellow", "Red"],
  ready: true,
});

describe("parameters sent on save", () => {
  it.each([
    ["only a blank line", [blankLine("x")], []],
    [
      "lines whose names are all empty",
      [line({ unit: "mg", ready: true }), line({ fieldType: "Choices", choices: ["A"] })],
      [],
    ],
    [
      "a typed line not committed",
      [line({ name: "Glucose", normal: { min: 70, max: 110 } })],
      ["Glucose"],
    ],
    [
      "committed lines in order, skipping a nameless one",
      [hemoglobin, line({ unit: "x", ready: true }), color, blankLine("z")],
      ["Hemoglobin", "Color"],
    ],
  ])("%s", (_, lines, names) => {
    expect(parametersToSend(lines, ids("p")).map((p) => p.name)).toEqual(names);
  });

  it("sends every member, the unit and range of a choice line too, with new identifiers", () => {
    expect(parametersToSend([hemoglobin, color], ids("new-"))).toEqual([
      {
        id: "new-1",
        fieldType: "Numeric",
        name: "Hemoglobin",
        unit: "g/dL",
        normal: { min: 12, max: 16 },
        choices: [],
      },
      {
        id: "new-2",
        fieldType: "Choices",
        name: "Color",
        unit: "u",
        normal: { min: 1, max: 2 },
        choices: ["Yellow", "Red"],
      },
    ]);
  });

  it("gives the same lines new identifiers on every save", () => {
    const first = parametersToSend([hemoglobin, color], () => crypto.randomUUID());
    const second = parametersToSend([hemoglobin, color], () => crypto.randomUUID());
    expect(second.map((p) => p.id)).not.toEqual(first.map((p) => p.id));
    expect(new Set([...first, ...second].map((p) => p.id)).size).toBe(4);
  });

  it.each([
    [5, 5],
    [-1.5, -1.5],
    ["", Number.NaN],
    ["  ", Number.NaN],
    ["-", Number.NaN],
    ["1,250", 1250],
  ])("reads the bound %j as %s", (bound, value) => {
    expect(boundValue(bound)).toBe(value);
  });
});

describe("the add button of the line being typed", () => {
  it.each([
    // what, line, committed, lines after, focus to the last name field
    ["a named numeric line", line({ name: "Glucose" }), true, 2, true],
    ["a numeric line without a name", line({ unit: "mg" }), false, 1, true],
    ["a named choice line", line({ fieldType: "Choices", name: "Color" }), true, 2, false],
    ["a choice line without a name", line({ fieldType: "Choices" }), true, 2, false],
  ])("on %s", (_, typed, committed, count, focus) => {
    const outcome = commitLine([hemoglobin, typed], 1, ids("n"));
    expect(outcome.lines).toHaveLength(count + 1);
    expect(outcome.lines[1].ready).toBe(committed);
    expect(outcome.focusLastName).toBe(focus);
    if (committed) expect(outcome.lines.at(-1)).toEqual(blankLine("n1"));
  });

  it("leaves a committed line alone", () => {
    const outcome = commitLine([hemoglobin, blankLine("x")], 0, ids("n"));
    expect(outcome.lines).toEqual([hemoglobin, blankLine("x")]);
  });
});

describe("switching a line's kind", () => {
  it("keeps every member, so switching back shows what the line had", () => {
    const choices = switchKind(hemoglobin);
    expect(choices).toEqual({ ...hemoglobin, fieldType: "Choices" });
    expect(switchKind({ ...choices, choices: ["A"] })).toEqual({ ...hemoglobin, choices: ["A"] });
  });
});

describe("lines of a stored test", () => {
  const test: Test = {
    id: "t",
    name: "Urine",
    price: 5000,
    parameters: [
      {
        id: "p1",
        fieldType: "Numeric",
        name: "pH",
        unit: "",
        normal: { min: 5, max: 8 },
        choices: [],
      },
      {
        id: "p2",
        fieldType: "Choices",
        name: "Color",
        unit: "",
        normal: { min: 0, max: 0 },
        choices: ["Yellow"],
      },
    ],
  };

  it("are its parameters in stored order, committed, then one blank line", () => {
    const lines = linesOfTest(test, ids("n"));
    expect(lines.map((l) => [l.id, l.fieldType, l.name, l.ready])).toEqual([
      ["p1", "Numeric", "pH", true],
      ["p2", "Choices", "Color", true],
      ["n1", "Numeric", "", false],
    ]);
  });

  it("are one blank line for a new test", () => {
    expect(linesOfTest(undefined, ids("n"))).toEqual([blankLine("n1")]);
  });
});

describe("a save as stored", () => {
  const catalogue = [
    { id: "1", name: "CBC", price: 1 },
    { id: "2", name: "cbc", price: 1 },
  ];

  it.each([
    ["the test under the sent name", "2", "cbc", true],
    ["a new test whose name another test holds", "3", "CBC", false],
    ["an update whose name another test holds", "2", "CBC", false],
    ["a new test that is not stored at all", "3", "ESR", false],
  ])("%s", (_, id, name, stored) => {
    expect(storedAsSent(catalogue, id, name)).toBe(stored);
  });
});
