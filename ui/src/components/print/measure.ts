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

// The top of each line a paragraph's text wraps into, with the offset of its first character.
// A space stays on the line it ends, as the wrapping leaves it there.
function paragraphLines(paragraph: Element): { start: number; top: number }[] {
  const node = paragraph.firstChild;
  const text = node?.textContent ?? "";
  const range = document.createRange();
  // Without text geometry (no layout engine) the paragraph counts as one line.
  if (node === null || text === "\u00a0" || typeof range.getClientRects !== "function") return [{ start: 0, top: box(paragraph).top }];
  const lines: { start: number; top: number }[] = [];
  for (let i = 0; i < text.length; i += 1) {
    if (/\s/.test(text[i]) && lines.length > 0) continue;
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    // The character's own box: the first one after a wrap also gives an empty box at the end
    // of the line before.
    const rect = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0).pop();
    if (rect === undefined) continue;
    const line = lines[lines.length - 1];
    if (line === undefined || rect.top >= line.top + rect.height / 2) lines.push({ start: i, top: rect.top });
  }
  return lines.length > 0 ? lines : [{ start: 0, top: box(paragraph).top }];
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
      found.push({ text: text.slice(line.start, end), top: line.top, endsParagraph: i + 1 === lines.length });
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
    tests: tests.map((test, i) => (blocks[i] ? measureTest(test, blocks[i]) : { name: test.name, head: 0, rows: [] })),
    note: note === null ? null : measureNote(note),
  };
}
