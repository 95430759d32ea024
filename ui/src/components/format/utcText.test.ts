import { describe, expect, it } from "vitest";

import { dayRangeBounds, localDayStartUtc, utcText } from "./utcText";

// The tests run three hours ahead of UTC (vite.config.ts sets the zone).
describe("utcText", () => {
  it.each([
    [new Date(2025, 2, 1, 1, 30), "2025-02-28T22:30:00+00:00"],
    [new Date(2025, 0, 1, 3, 0, 0, 999), "2025-01-01T00:00:00+00:00"],
    ["2025-01-01T00:00:00.750Z", "2025-01-01T00:00:00+00:00"],
    ["2025-06-30T23:59:59+03:00", "2025-06-30T20:59:59+00:00"],
    [Date.UTC(2000, 0, 1), "2000-01-01T00:00:00+00:00"],
  ])("writes %j as %s", (instant, expected) => {
    expect(utcText(instant)).toBe(expected);
  });

  it.each([["yesterday"], [Number.NaN], [""]])("refuses %j", (instant) => {
    expect(() => utcText(instant)).toThrow(RangeError);
  });
});

describe("local day bounds", () => {
  it.each([
    ["2025-03-10", "2025-03-10", "2025-03-09T21:00:00+00:00", "2025-03-10T20:59:59+00:00"],
    ["2025-02-28", "2025-03-01", "2025-02-27T21:00:00+00:00", "2025-03-01T20:59:59+00:00"],
    ["2024-12-31", "2024-12-31", "2024-12-30T21:00:00+00:00", "2024-12-31T20:59:59+00:00"],
    // A day given as an instant counts by its local calendar day.
    [
      new Date(2025, 2, 10, 23, 59),
      new Date(2025, 2, 10, 0, 0),
      "2025-03-09T21:00:00+00:00",
      "2025-03-10T20:59:59+00:00",
    ],
  ])("%j to %j", (first, last, from, to) => {
    expect(dayRangeBounds(first, last)).toEqual({ from, to });
  });

  it("starts a birth day at its local midnight", () => {
    expect(localDayStartUtc("2010-05-17")).toBe("2010-05-16T21:00:00+00:00");
    expect(localDayStartUtc("2000-01-01")).toBe("1999-12-31T21:00:00+00:00");
  });

  it("refuses a text that is no day", () => {
    expect(() => localDayStartUtc("10/03/2025x")).toThrow(RangeError);
  });
});
