// Splits a visit's results into A4 sheets, so that nothing is cut off: each sheet holds as
// many result rows as its results area fits; a test that goes on to the next sheet repeats its
// heading and table head there. The heights are the fixed heights the sheet draws them at.
import type { VisitTest, VisitTestParameter, Range } from "@/bindings";

export const testHeadHeight = 96; // heading row and the table's head
export const resultRowHeight = 44;
export const noteBaseHeight = 96; // the notice's frame and title
export const noteLineHeight = 26;
export const noteLineLength = 70;

export type SheetBlock =
  | { kind: "test"; name: string; rows: VisitTestParameter<Range, string[]>[]; continued: boolean }
  | { kind: "note"; text: string };

export type Sheet = SheetBlock[];

export function noteHeight(note: string): number {
  const lines = note.split("\n").reduce((n, line) => n + Math.max(1, Math.ceil(line.length / noteLineLength)), 0);
  return noteBaseHeight + lines * noteLineHeight;
}

// `capacity` is the height in pixels of one sheet's results area. Always at least one sheet.
export function splitIntoSheets(tests: VisitTest[], note: string, capacity: number): Sheet[] {
  const sheets: Sheet[] = [[]];
  let used = 0;
  const newSheet = () => {
    sheets.push([]);
    used = 0;
  };
  const current = () => sheets[sheets.length - 1];

  for (const test of tests) {
    // A test starts where at least its head and one row (or its empty table) fit.
    if (used > 0 && used + testHeadHeight + resultRowHeight > capacity) newSheet();
    let block: SheetBlock & { kind: "test" } = { kind: "test", name: test.name, rows: [], continued: false };
    current().push(block);
    used += testHeadHeight;
    if (test.parameters.length === 0) used += resultRowHeight;
    for (const parameter of test.parameters) {
      if (block.rows.length > 0 && used + resultRowHeight > capacity) {
        newSheet();
        block = { kind: "test", name: test.name, rows: [], continued: true };
        current().push(block);
        used = testHeadHeight;
      }
      block.rows.push(parameter);
      used += resultRowHeight;
    }
  }
  if (note !== "") {
    const height = noteHeight(note);
    if (used > 0 && used + height > capacity) newSheet();
    current().push({ kind: "note", text: note });
  }
  return sheets;
}
