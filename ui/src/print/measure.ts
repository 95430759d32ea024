// Reads the heights of a sheet drawn for measuring: its results area, and in it every test with
// all its rows and the whole note, as VisitResults draws them at the sheet's width and fonts.
import type { VisitTest } from "@/bindings";

import type { MeasuredNote, MeasuredTest, NoteLine } from "./sheets";

export type MeasuredSheet = { capacity: number; tests: MeasuredTest[]; note: MeasuredNote | null };

const box = (element: Element) => element.getBoundingClientRect();

function measureTest(test: VisitTest, block: Element): MeasuredTest {
  const outer = box(block);
  const rows = [...block.querySelectorAll("[data-row]")].map(box);
  if (rows.length === 0) return { name: test.name, head: outer.height, rows: [] };
  const last = rows[rows.length - 1];
  return {
    name: test.name,
    // The heading and table head above the first row, and the table's edge below the last.
    head: rows[0].top - outer.top + (outer.bottom - last.bottom),
    rows: test.parameters.map((parameter, i) => ({
      parameter,
      height: i + 1 < rows.length ? rows[i + 1].top - rows[i].top : last.height,
    })),
  };
}

// The box of the character at `at`, or null when it draws none (a mark drawn with the letter
// before it). The first character after a wrap also gives an empty box at the end of the line
// before: only a box with a width counts.
function charBox(range: Range, node: Node, at: number): DOMRect | null {
  range.setStart(node, at);
  range.setEnd(node, at + 1);
  return [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0).pop() ?? null;
}

// The top of each line a paragraph's text wraps into, with the offset of its first character.
// Lines hold the text in its order, so each next line's start is found by halving the rest of
// the text (a few boxes read for each line, not one for each character). A space stays on the
// line it ends, as the wrapping leaves it there.
function paragraphLines(paragraph: Element): { start: number; top: number }[] {
  const node = paragraph.firstChild;
  const text = node?.textContent ?? "";
  const range = document.createRange();
  const whole = [{ start: 0, top: box(paragraph).top }];
  // Without text geometry (no layout engine) the paragraph counts as one line.
  if (node === null || text === "\u00a0" || typeof range.getClientRects !== "function")
    return whole;
  // The box of the first character from `at` on that draws one.
  const boxFrom = (at: number) => {
    for (let i = at; i < text.length; i += 1) {
      const found = charBox(range, node, i);
      if (found !== null) return found;
    }
    return null;
  };
  const first = boxFrom(0);
  if (first === null) return whole;
  const lines = [{ start: 0, top: first.top }];
  let line = first;
  for (;;) {
    const below = (at: number) => {
      const found = boxFrom(at);
      return found !== null && found.top >= line.top + line.height / 2;
    };
    // The first character on a later line, between the line's start and the text's end.
    let low = lines[lines.length - 1].start + 1;
    let high = text.length;
    while (low < high) {
      const middle = Math.floor((low + high) / 2);
      if (below(middle)) high = middle;
      else low = middle + 1;
    }
    let start = low;
    while (start < text.length && /\s/.test(text[start])) start += 1;
    const next = start < text.length ? boxFrom(start) : null;
    if (next === null) return lines;
    lines.push({ start, top: next.top });
    line = next;
  }
}

function measureNote(note: Element): MeasuredNote {
  const textBox = note.querySelector("[data-note-text]");
  if (textBox === null) return { frame: box(note).height, lines: [] };
  const found: { text: string; top: number; endsParagraph: boolean }[] = [];
  for (const paragraph of textBox.querySelectorAll("[data-note-paragraph]")) {
    const text = paragraph.textContent === "\u00a0" ? "" : (paragraph.textContent ?? "");
    const lines = paragraphLines(paragraph);
    lines.forEach((line, i) => {
      const end = i + 1 < lines.length ? lines[i + 1].start : text.length;
      found.push({
        text: text.slice(line.start, end),
        top: line.top,
        endsParagraph: i + 1 === lines.length,
      });
    });
  }
  if (found.length === 0) return { frame: box(note).height, lines: [] };
  const bottom = box(textBox).bottom;
  const lines: NoteLine[] = found.map((line, i) => ({
    text: line.text,
    endsParagraph: line.endsParagraph,
    height: (i + 1 < found.length ? found[i + 1].top : bottom) - line.top,
  }));
  const textHeight = bottom - found[0].top;
  return { frame: box(note).height - textHeight, lines };
}

// `root` holds the measuring sheet: its results area ([data-results]) holds one block for each
// test of `tests`, in order, and the note when there is one.
export function measureSheet(root: Element, tests: VisitTest[]): MeasuredSheet {
  const results = root.querySelector("[data-results]");
  const blocks = [...root.querySelectorAll("[data-test-block]")];
  const note = root.querySelector("[data-note]");
  return {
    capacity: results === null ? 0 : Math.max(0, box(results).height),
    tests: tests.map((test, i) =>
      blocks[i] ? measureTest(test, blocks[i]) : { name: test.name, head: 0, rows: [] },
    ),
    note: note === null ? null : measureNote(note),
  };
}
