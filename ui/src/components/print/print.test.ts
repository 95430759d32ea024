import { describe, expect, it } from "vitest";

import type { VisitFull, VisitTest } from "@/bindings";
import { decodeDoctorName, decodeVisit, encodeDoctorName, encodeVisit } from "./handOver";
import { leadingNumber, resultMark } from "./marks";
import { resultRowHeight, splitIntoSheets, testHeadHeight } from "./sheets";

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
  note: "a \"quoted\" note",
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
    ["a parameter without value", JSON.stringify(JSON.stringify({ ...visit, tests: [{ ...visit.tests[0], parameters: [{ id: "x" }] }] }))],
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
  const capacityFor = (rows: number) => testHeadHeight + rows * resultRowHeight;
  const rowCounts = (sheets: ReturnType<typeof splitIntoSheets>) =>
    sheets.map((s) => s.map((b) => (b.kind === "test" ? `${b.name}:${b.rows.length}${b.continued ? "+" : ""}` : "note")));

  it.each([
    ["fits one sheet", [test("A", 2)], capacityFor(3), [["A:2"]]],
    ["fills the sheet exactly", [test("A", 3)], capacityFor(3), [["A:3"]]],
    ["one row over goes on with its heading", [test("A", 4)], capacityFor(3), [["A:3"], ["A:1+"]]],
    ["a test whose head and first row do not fit starts on the next sheet", [test("A", 2), test("B", 2)], capacityFor(3), [["A:2"], ["B:2"]]],
    ["no tests", [], capacityFor(3), [[]]],
    ["a test without parameters", [test("A", 0)], capacityFor(3), [["A:0"]]],
  ])("%s", (_, tests, capacity, expected) => {
    expect(rowCounts(splitIntoSheets(tests, "", capacity))).toEqual(expected);
  });

  it("keeps every row once, in order", () => {
    const tests = [test("A", 7), test("B", 5)];
    const sheets = splitIntoSheets(tests, "", capacityFor(4));
    const ids = sheets.flatMap((s) => s.flatMap((b) => (b.kind === "test" ? b.rows.map((r) => r.id) : [])));
    expect(ids).toEqual(tests.flatMap((t) => t.parameters.map((p) => p.id)));
  });

  it("moves a note that does not fit to a further sheet", () => {
    expect(rowCounts(splitIntoSheets([test("A", 3)], "note", capacityFor(3)))).toEqual([["A:3"], ["note"]]);
    expect(rowCounts(splitIntoSheets([test("A", 1)], "note", capacityFor(6)))).toEqual([["A:1", "note"]]);
  });
});
