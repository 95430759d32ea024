import { describe, expect, it } from "vitest";

import type { VisitFull, VisitTest } from "@/bindings";

import { decodeDoctorName, decodeVisit, encodeDoctorName, encodeVisit } from "./handOver";
import { leadingNumber, resultMark } from "./marks";
import { sampleVisit } from "./sample";
import {
  type MeasuredNote,
  type MeasuredTest,
  type NoteLine,
  noteText,
  type Sheet,
  type SheetBlock,
  splitIntoSheets,
} from "./sheets";

const normal = { min: 10, max: 20 };

describe("resultMark", () => {
  it.each([
    ["21", "Numeric", "above"],
    ["20.01", "Numeric", "above"],
    ["9.5", "Numeric", "below"],
    ["-1", "Numeric", "below"],
    ["20", "Numeric", "within"],
    ["10", "Numeric", "within"],
    ["15", "Numeric", "within"],
    ["", "Numeric", "within"],
    ["abc", "Numeric", "within"],
    ["12abc", "Numeric", "within"],
    ["25abc", "Numeric", "above"],
    [" 5", "Numeric", "below"],
    ["Positive", "Choices", "none"],
    ["30", "Choices", "none"],
  ])("%j (%s) is %s", (value, fieldType, mark) => {
    expect(resultMark({ fieldType, value, normal })).toBe(mark);
  });

  it.each([
    ["12abc", 12],
    [".5", 0.5],
    ["3.", 3],
    ["+7 mg", 7],
    ["", null],
    ["abc", null],
    ["-", null],
    ["a12", null],
  ])("the leading number of %j is %j", (text, n) => {
    expect(leadingNumber(text)).toBe(n);
  });
});

const patient = {
  id: "p1",
  name: "<b>Sara</b>",
  gender: "Female",
  birthDate: "1990-01-01T00:00:00+00:00",
  address: "",
  phoneNumber: "",
  maritalStatus: "NotSpecified",
  job: "",
  bloodType: "NotSpecified",
  isSmoker: "NotSpecified",
  isAlcoholic: "NotSpecified",
  isDeleted: false,
  createdAt: "2025-01-01T00:00:00+00:00",
};

function test(name: string, rows: number): VisitTest {
  return {
    id: name,
    name,
    price: 0,
    parameters: Array.from({ length: rows }, (_, i) => ({
      id: `${name}-${i}`,
      fieldType: "Numeric",
      name: `${name} ${i}`,
      unit: "",
      normal,
      choices: [],
      value: String(i),
    })),
  };
}

const visit: VisitFull = {
  id: "v1",
  price: 10,
  note: 'a "quoted" note',
  datetime: "2025-03-01T22:30:00+00:00",
  sentToDoctor: false,
  requestedBy: "",
  tests: [test("CBC", 2)],
  requestedTests: [],
  patient,
};

describe("hand-over", () => {
  it("gives back what was stored", () => {
    expect(decodeVisit(encodeVisit(visit))).toEqual(visit);
    expect(decodeDoctorName(encodeDoctorName("Dr. Ali"))).toBe("Dr. Ali");
  });

  it("stores the visit encoded twice", () => {
    expect(JSON.parse(JSON.parse(encodeVisit(visit)) as string)).toEqual(visit);
  });

  it.each([
    ["missing", null],
    ["not JSON", "{"],
    ["encoded once", JSON.stringify(visit)],
    ["a number", "42"],
    ["an encoded null", JSON.stringify("null")],
    ["inner text not JSON", JSON.stringify("{oops")],
    ["tests missing", JSON.stringify(JSON.stringify({ ...visit, tests: undefined }))],
    [
      "a parameter without value",
      JSON.stringify(
        JSON.stringify({ ...visit, tests: [{ ...visit.tests[0], parameters: [{ id: "x" }] }] }),
      ),
    ],
  ])("a %s visit decodes to nothing", (_, stored) => {
    expect(decodeVisit(stored)).toBeNull();
  });

  it("keeps a visit without patient, which prints nothing", () => {
    expect(decodeVisit(encodeVisit({ ...visit, patient: null }))?.patient).toBeNull();
  });

  it.each([
    ["missing", null],
    ["not JSON", "Dr. Ali"],
    ["a number", "3"],
    ["null", "null"],
  ])("a %s doctor's name decodes to the empty text", (_, stored) => {
    expect(decodeDoctorName(stored)).toBe("");
  });
});

describe("splitIntoSheets", () => {
  // Tests as the sheet measured them: a head of 96 px and rows of 44 px unless given.
  const head = 96;
  const row = 44;
  const measured = (name: string, rows: number | number[]): MeasuredTest => {
    const heights = typeof rows === "number" ? Array<number>(rows).fill(row) : rows;
    return {
      name,
      head,
      rows: test(name, heights.length).parameters.map((parameter, i) => ({
        parameter,
        height: heights[i],
      })),
    };
  };
  // A note of `count` lines of 20 px in a frame of 60 px; the third line ends a paragraph.
  const note = (count: number): MeasuredNote => ({
    frame: 60,
    lines: Array.from({ length: count }, (_, i) => ({
      text: `w${i} `,
      height: 20,
      endsParagraph: i === 2 || i === count - 1,
    })),
  });
  const linesIn = (text: string) => (text.match(/w\d+/g) ?? []).length;
  const capacityFor = (rows: number) => head + rows * row;
  const shown = (sheets: Sheet[]) =>
    sheets.map((s) =>
      s.blocks.map((b) =>
        b.kind === "test"
          ? `${b.name}:${b.rows.length}${b.continued ? "+" : ""}`
          : `note:${linesIn(b.text)}`,
      ),
    );

  it.each<[string, MeasuredTest[], MeasuredNote | null, number, string[][]]>([
    ["fits one sheet", [measured("A", 2)], null, capacityFor(3), [["A:2"]]],
    ["fills the sheet exactly", [measured("A", 3)], null, capacityFor(3), [["A:3"]]],
    [
      "fills it to a fraction of a pixel",
      [measured("A", [44, 44, 44.3])],
      null,
      capacityFor(3),
      [["A:3"]],
    ],
    [
      "one row over goes on with its heading",
      [measured("A", 4)],
      null,
      capacityFor(3),
      [["A:3"], ["A:1+"]],
    ],
    [
      "a test split over three sheets repeats its heading on each",
      [measured("A", 7)],
      null,
      capacityFor(3),
      [["A:3"], ["A:3+"], ["A:1+"]],
    ],
    [
      "a test whose head and first row do not fit starts on the next sheet",
      [measured("A", 2), measured("B", 2)],
      null,
      capacityFor(3),
      [["A:2"], ["B:2"]],
    ],
    [
      "a test whose head and first row fit starts on the same sheet",
      [measured("A", 1), measured("B", 2)],
      null,
      capacityFor(5),
      [["A:1", "B:1"], ["B:1+"]],
    ],
    [
      "a row the drawing made taller moves on",
      [measured("A", [44, 130])],
      null,
      capacityFor(3),
      [["A:1"], ["A:1+"]],
    ],
    [
      "a row taller than a sheet stands whole on a sheet of its own",
      [measured("A", [44, 2000, 44])],
      null,
      capacityFor(3),
      [["A:1"], ["A:1+"], ["A:1+"]],
    ],
    ["no tests", [], null, capacityFor(3), [[]]],
    ["a test without parameters", [measured("A", 0)], null, capacityFor(3), [["A:0"]]],
    [
      "a note that fits follows the results",
      [measured("A", 1)],
      note(3),
      capacityFor(1) + 60 + 3 * 20,
      [["A:1", "note:3"]],
    ],
    [
      "a note whose frame and first line do not fit starts the next sheet",
      [measured("A", 3)],
      note(2),
      capacityFor(3) + 60 + 19,
      [["A:3"], ["note:2"]],
    ],
    [
      "a note goes on between two lines",
      [measured("A", 1)],
      note(5),
      capacityFor(1) + 60 + 2 * 20,
      [["A:1", "note:2"], ["note:3"]],
    ],
    [
      "a long note goes on over several sheets",
      [],
      note(9),
      60 + 4 * 20,
      [["note:4"], ["note:4"], ["note:1"]],
    ],
    [
      "an empty note is left out",
      [measured("A", 1)],
      { frame: 60, lines: [] },
      capacityFor(1),
      [["A:1"]],
    ],
  ])("%s", (_, tests, notes, capacity, expected) => {
    expect(shown(splitIntoSheets(tests, notes, capacity))).toEqual(expected);
  });

  it("adds no sheet while the one before has room for the next block", () => {
    const tests = [measured("A", [44, 80, 44]), measured("B", [60, 44]), measured("C", 5)];
    const capacity = 400;
    const sheets = splitIntoSheets(tests, note(6), capacity);
    // Replays the sheets: each next sheet's first block would not have fitted on the sheet before.
    const heightOf = (b: SheetBlock) => {
      if (b.kind === "note") return 60 + linesIn(b.text) * 20;
      const t = tests.find((m) => m.name === b.name)!;
      return (
        head +
        b.rows.reduce((sum, p) => sum + t.rows.find((r) => r.parameter.id === p.id)!.height, 0)
      );
    };
    const firstPiece = (b: SheetBlock) => {
      if (b.kind === "note") return 60 + 20;
      const t = tests.find((m) => m.name === b.name)!;
      return (b.continued ? 0 : head) + t.rows.find((r) => r.parameter.id === b.rows[0].id)!.height;
    };
    sheets.forEach((sheet, i) => {
      const used = sheet.blocks.reduce((sum, b) => sum + heightOf(b), 0);
      expect(used).toBeLessThanOrEqual(capacity);
      const next = sheets[i + 1]?.blocks[0];
      if (next) expect(used + firstPiece(next)).toBeGreaterThan(capacity);
    });
  });

  it("keeps every row once, in order", () => {
    const tests = [measured("A", 7), measured("B", 5)];
    const sheets = splitIntoSheets(tests, null, capacityFor(4));
    const ids = sheets.flatMap((s) =>
      s.blocks.flatMap((b) => (b.kind === "test" ? b.rows.map((r) => r.id) : [])),
    );
    expect(ids).toEqual(tests.flatMap((t) => t.rows.map((r) => r.parameter.id)));
  });

  it("keeps the note's text whole over its shares, its paragraphs included", () => {
    const lines: NoteLine[] = [
      { text: "First paragraph ", height: 20, endsParagraph: false },
      { text: "wraps here", height: 20, endsParagraph: true },
      { text: "", height: 20, endsParagraph: true },
      { text: "Third", height: 20, endsParagraph: true },
    ];
    const sheets = splitIntoSheets([], { frame: 60, lines }, 60 + 2 * 20);
    const shares = sheets.map((s) =>
      s.blocks.map((b) => (b.kind === "note" ? b.text : "")).join(""),
    );
    expect(shares).toEqual(["First paragraph wraps here", "\nThird"]);
    expect(noteText(lines)).toBe("First paragraph wraps here\n\nThird");
  });

  it("marks only a sheet holding a block taller than a sheet as tall", () => {
    const sheets = splitIntoSheets([measured("A", [44, 2000, 44])], null, capacityFor(3));
    expect(sheets.map((s) => s.tall)).toEqual([false, true, false]);
  });
});

describe("the sample visit", () => {
  it("shows each mark of the printout once, in order", () => {
    const marks = sampleVisit().tests.flatMap((test) => test.parameters.map(resultMark));
    expect(marks).toEqual(["above", "within", "none", "below"]);
  });
});
