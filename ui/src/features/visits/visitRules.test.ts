import { describe, expect, it } from "vitest";

import { leadingInteger, matchTests, numericValueText } from "./visitRules";

const names = (list: { name: string }[]) => list.map((t) => t.name);
const catalogue = [
  "Serum Glucose",
  "Complete Blood Count",
  "Glucose Tolerance",
  "HbA1c",
  "Urea",
].map((name) => ({ name }));
const many = Array.from({ length: 14 }, (_, i) => ({ name: `Test ${i + 1}` }));

describe("matchTests", () => {
  it.each([
    [
      "empty search: catalogue order",
      catalogue,
      "",
      ["Serum Glucose", "Complete Blood Count", "Glucose Tolerance", "HbA1c", "Urea"],
    ],
    [
      "blanks and capitals are ignored",
      catalogue,
      "  GLUCOSE ",
      ["Serum Glucose", "Glucose Tolerance"],
    ],
    ["contained anywhere in the name", catalogue, "a1", ["HbA1c"]],
    ["nothing matches", catalogue, "zinc", []],
    ["at most ten of an empty search", many, "", many.slice(0, 10).map((t) => t.name)],
    [
      "at most ten matches, in order",
      many,
      "test 1",
      ["Test 1", "Test 10", "Test 11", "Test 12", "Test 13", "Test 14"],
    ],
  ])("%s", (_label, tests, search, expected) => {
    expect(names(matchTests(tests, search))).toEqual(expected);
  });
});

describe("leadingInteger", () => {
  it.each([
    ["12500", 12500],
    ["12500.7", 12500],
    ["0", 0],
    ["-5", -5],
    ["", null],
    ["abc", null],
    [".5", null],
    ["2147483647", 2147483647],
    ["2147483648", null],
  ])("%j gives %j", (text, expected) => {
    expect(leadingInteger(text)).toBe(expected);
  });
});

describe("numericValueText", () => {
  it.each([
    [12500, "12500"],
    [0.5, "0.5"],
    ["12.", "12."],
    ["", ""],
  ])("%j is kept as %j", (value, expected) => {
    expect(numericValueText(value)).toBe(expected);
  });
});
