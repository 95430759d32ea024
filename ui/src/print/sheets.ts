// Splits a visit's results into A4 sheets from the heights the sheet drew them at, so that
// nothing is cut off or lost: each sheet holds what its results area fits; a test that goes on
// to the next sheet repeats its heading and table head there, and a note that does not fit
// goes on between two of its lines. A sheet is only started when the next block does not fit.
import type { Range, VisitTestParameter } from "@/bindings";

type Parameter = VisitTestParameter<Range, string[]>;

// A test as drawn: `head` is the height of its heading and table head together with the
// table's closing edge, which every share of the test on a sheet carries; each row its own.
export type MeasuredTest = {
  name: string;
  head: number;
  rows: { parameter: Parameter; height: number }[];
};

// The note as drawn: `frame` is the notice without its text, which every share carries; the
// text in the lines it wraps into, each ending its paragraph or not.
export type NoteLine = { text: string; height: number; endsParagraph: boolean };
export type MeasuredNote = { frame: number; lines: NoteLine[] };

export type SheetBlock =
  | { kind: "test"; name: string; rows: Parameter[]; continued: boolean }
  | { kind: "note"; text: string };

// `tall`: the sheet holds a single block taller than a whole results area, drawn whole on a
// sheet of its own that grows to hold it.
export type Sheet = { blocks: SheetBlock[]; tall: boolean };

// Heights are measured in fractions of a pixel: a block this much over still counts as fitting.
const tolerance = 0.5;

// The text of a share of the note's lines; paragraphs go on after a line break.
export function noteText(lines: NoteLine[]): string {
  return lines
    .map((line, i) => line.text + (line.endsParagraph && i < lines.length - 1 ? "\n" : ""))
    .join("");
}

// `capacity` is the height of one sheet's results area. Always at least one sheet.
export function splitIntoSheets(
  tests: MeasuredTest[],
  note: MeasuredNote | null,
  capacity: number,
): Sheet[] {
  const sheets: Sheet[] = [{ blocks: [], tall: false }];
  let used = 0;
  const current = () => sheets[sheets.length - 1];
  const fits = (height: number) => used + height <= capacity + tolerance;
  const newSheet = () => {
    sheets.push({ blocks: [], tall: false });
    used = 0;
  };
  const add = (height: number) => {
    used += height;
    if (!fits(0)) current().tall = true;
  };

  for (const test of tests) {
    // A test starts where its head and first row (or its empty table) fit.
    if (used > 0 && !fits(test.head + (test.rows[0]?.height ?? 0))) newSheet();
    let block: SheetBlock & { kind: "test" } = {
      kind: "test",
      name: test.name,
      rows: [],
      continued: false,
    };
    current().blocks.push(block);
    add(test.head);
    for (const row of test.rows) {
      if (block.rows.length > 0 && !fits(row.height)) {
        newSheet();
        block = { kind: "test", name: test.name, rows: [], continued: true };
        current().blocks.push(block);
        add(test.head);
      }
      block.rows.push(row.parameter);
      add(row.height);
    }
  }

  if (note !== null && note.lines.length > 0) {
    let share: NoteLine[] = [];
    const close = () => current().blocks.push({ kind: "note", text: noteText(share) });
    if (used > 0 && !fits(note.frame + note.lines[0].height)) newSheet();
    add(note.frame);
    for (const line of note.lines) {
      if (share.length > 0 && !fits(line.height)) {
        close();
        newSheet();
        share = [];
        add(note.frame);
      }
      share.push(line);
      add(line.height);
    }
    close();
  }
  return sheets;
}
