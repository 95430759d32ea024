import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { type DayRange, localToday, rangeBounds } from "./range";

// The tests run three hours ahead of UTC (vite.config.ts) unless a case sets another zone.
describe("rangeBounds", () => {
  it.each<[string, DayRange, string, string]>([
    [
      "one day",
      ["2025-03-10", "2025-03-10"],
      "2025-03-09T21:00:00+00:00",
      "2025-03-10T20:59:59+00:00",
    ],
    [
      "a half-picked range: its first day",
      ["2025-03-10", null],
      "2025-03-09T21:00:00+00:00",
      "2025-03-10T20:59:59+00:00",
    ],
    [
      "several days",
      ["2025-03-08", "2025-03-10"],
      "2025-03-07T21:00:00+00:00",
      "2025-03-10T20:59:59+00:00",
    ],
    [
      "across a month end",
      ["2025-02-27", "2025-03-02"],
      "2025-02-26T21:00:00+00:00",
      "2025-03-02T20:59:59+00:00",
    ],
    [
      "across a year end",
      ["2024-12-31", "2025-01-01"],
      "2024-12-30T21:00:00+00:00",
      "2025-01-01T20:59:59+00:00",
    ],
    [
      "a leap day",
      ["2024-02-29", "2024-02-29"],
      "2024-02-28T21:00:00+00:00",
      "2024-02-29T20:59:59+00:00",
    ],
  ])("%s", (_, range, from, to) => {
    expect(rangeBounds(range, "2025-06-01")).toEqual({ from, to });
  });

  it("stands for today when no day is picked", () => {
    expect(rangeBounds([null, null], "2025-06-01")).toEqual({
      from: "2025-05-31T21:00:00+00:00",
      to: "2025-06-01T20:59:59+00:00",
    });
  });

  describe("in a zone that moves its clock", () => {
    let zone: string | undefined;
    beforeEach(() => {
      zone = process.env.TZ;
      process.env.TZ = "Europe/Berlin";
    });
    afterEach(() => {
      process.env.TZ = zone;
    });

    it.each<[string, DayRange, string, string]>([
      // 23 hours: the clock goes from 02:00 to 03:00.
      [
        "the spring day",
        ["2025-03-30", "2025-03-30"],
        "2025-03-29T23:00:00+00:00",
        "2025-03-30T21:59:59+00:00",
      ],
      // 25 hours: the clock goes back from 03:00 to 02:00.
      [
        "the autumn day",
        ["2025-10-26", null],
        "2025-10-25T22:00:00+00:00",
        "2025-10-26T22:59:59+00:00",
      ],
      [
        "a range over the change",
        ["2025-03-29", "2025-03-31"],
        "2025-03-28T23:00:00+00:00",
        "2025-03-31T21:59:59+00:00",
      ],
    ])("%s", (_, range, from, to) => {
      expect(rangeBounds(range, "2025-06-01")).toEqual({ from, to });
    });
  });
});

describe("localToday", () => {
  it.each([
    [new Date("2025-03-09T21:00:00Z"), "2025-03-10"],
    [new Date("2025-03-09T20:59:59Z"), "2025-03-09"],
  ])("%s is the local day %s", (now, day) => {
    expect(localToday(now)).toBe(day);
  });
});
