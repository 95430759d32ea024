import { afterEach, describe, expect, it } from "vitest";

import {
  cardQueries,
  increaseDisplay,
  pageCount,
  periodList,
  periodPage,
  periodQuery,
} from "./periods";

// The tests run three hours ahead of UTC (vite.config.ts sets the zone).
// Saturday 12 December 2026, 10:00 local time.
const now = new Date(2026, 11, 12, 10, 0, 0);

describe("period lists", () => {
  it.each([
    // unit, rows, pages, newest key, oldest key
    ["years", 26, 3, "2025", "2000"],
    ["months", 323, 33, "2026 Nov", "2000 Jan"],
    ["weeks", 1406, 141, "2026 Nov 29", "1999 Dec 26"],
  ] as const)("%s: %i rows on %i pages, %s down to %s", (unit, rows, pages, newest, oldest) => {
    const list = periodList(unit, now);
    expect(list).toHaveLength(rows);
    expect(pageCount(list.length)).toBe(pages);
    expect(list[0].key).toBe(newest);
    expect(list.at(-1)?.key).toBe(oldest);
  });

  it("asks for the year 2025 by its local bounds, compared with 2024", () => {
    expect(periodList("years", now)[0]).toEqual({
      key: "2025",
      duration: { from: "2024-12-31T21:00:00+00:00", to: "2025-12-31T21:00:00+00:00" },
      comparedTo: { from: "2023-12-31T21:00:00+00:00", to: "2024-12-31T21:00:00+00:00" },
    });
  });

  it("starts weeks on Sunday: the first row is the week before 1 January 2000, a Saturday", () => {
    expect(periodList("weeks", now).at(-1)).toEqual({
      key: "1999 Dec 26",
      duration: { from: "1999-12-25T21:00:00+00:00", to: "2000-01-01T21:00:00+00:00" },
      comparedTo: { from: "1999-12-18T21:00:00+00:00", to: "1999-12-25T21:00:00+00:00" },
    });
  });

  it.each([
    // A unit is listed once a whole unit has passed since its start, counted to the second.
    ["Sunday 13 December at 00:00:00", new Date(2026, 11, 13, 0, 0, 0), "weeks", "2026 Nov 29"],
    ["Sunday 13 December at 00:00:01", new Date(2026, 11, 13, 0, 0, 1), "weeks", "2026 Dec 06"],
    ["1 March at 00:00:00", new Date(2026, 2, 1, 0, 0, 0), "months", "2026 Jan"],
    ["1 March at 00:00:01", new Date(2026, 2, 1, 0, 0, 1), "months", "2026 Feb"],
    ["31 March at noon", new Date(2026, 2, 31, 12, 0, 0), "months", "2026 Feb"],
    ["1 January 2027 at 00:00:00", new Date(2027, 0, 1, 0, 0, 0), "years", "2025"],
    ["2 January 2027", new Date(2027, 0, 2), "years", "2026"],
  ] as const)("on %s the newest %s row is %s", (_, at, unit, newest) => {
    expect(periodList(unit, at)[0].key).toBe(newest);
  });

  it("lists nothing before 2000 has passed", () => {
    expect(periodList("years", new Date(2000, 5, 1))).toEqual([]);
    expect(periodList("months", new Date(2000, 0, 15))).toEqual([]);
  });

  it("writes month keys in English with a zero-padded day for weeks", () => {
    expect(periodQuery(new Date(2025, 8, 1), "months").key).toBe("2025 Sep");
    expect(periodQuery(new Date(2025, 8, 21), "weeks").key).toBe("2025 Sep 21");
    expect(periodQuery(new Date(2025, 1, 2), "weeks").key).toBe("2025 Feb 02");
  });

  it("shares the boundary second between touching periods", () => {
    const [newer, older] = periodList("months", now);
    expect(older.duration.to).toBe(newer.duration.from);
    expect(newer.comparedTo).toEqual(older.duration);
  });
});

describe("periods across a change of the clocks", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it("starts every week at local midnight, whatever the length of the week in hours", () => {
    // Summer time began in Berlin on Sunday 29 March 2026: that week is one hour short.
    process.env.TZ = "Europe/Berlin";
    const weeks = periodList("weeks", new Date(2026, 3, 20, 12, 0, 0));
    const row = weeks.find((week) => week.key === "2026 Mar 29");
    expect(row?.duration).toEqual({
      from: "2026-03-28T23:00:00+00:00",
      to: "2026-04-04T22:00:00+00:00",
    });
    expect(row?.comparedTo).toEqual({
      from: "2026-03-21T23:00:00+00:00",
      to: "2026-03-28T23:00:00+00:00",
    });
    expect(weeks.at(-1)?.duration.from).toBe("1999-12-25T23:00:00+00:00");
  });
});

describe("period pages", () => {
  const months = periodList("months", now);

  it.each([
    [1, 10, "2026 Nov", "2026 Feb"],
    [2, 10, "2026 Jan", "2025 Apr"],
    [33, 3, "2000 Mar", "2000 Jan"],
  ])("page %i holds %i rows, %s to %s", (page, rows, first, last) => {
    const rowsOfPage = periodPage(months, page);
    expect(rowsOfPage).toHaveLength(rows);
    expect(rowsOfPage[0].key).toBe(first);
    expect(rowsOfPage.at(-1)?.key).toBe(last);
  });

  it.each([0, 34, -1, 1.5])("page %s holds nothing", (page) => {
    expect(periodPage(months, page)).toEqual([]);
  });
});

describe("card queries", () => {
  it("compares the last year, month and week up to now with the span before each", () => {
    expect(cardQueries(new Date(2026, 11, 12, 10, 0, 0, 750))).toEqual([
      {
        key: "years",
        duration: { from: "2025-12-12T07:00:00+00:00", to: "2026-12-12T07:00:00+00:00" },
        comparedTo: { from: "2024-12-12T07:00:00+00:00", to: "2025-12-12T07:00:00+00:00" },
      },
      {
        key: "months",
        duration: { from: "2026-11-12T07:00:00+00:00", to: "2026-12-12T07:00:00+00:00" },
        comparedTo: { from: "2026-10-12T07:00:00+00:00", to: "2026-11-12T07:00:00+00:00" },
      },
      {
        key: "weeks",
        duration: { from: "2026-12-05T07:00:00+00:00", to: "2026-12-12T07:00:00+00:00" },
        comparedTo: { from: "2026-11-28T07:00:00+00:00", to: "2026-12-05T07:00:00+00:00" },
      },
    ]);
  });

  it("ends a month back on the last day of a shorter month", () => {
    const [, months] = cardQueries(new Date(2026, 2, 31, 12, 0, 0));
    expect(months.duration.from).toBe("2026-02-28T09:00:00+00:00");
    expect(months.comparedTo.from).toBe("2026-01-31T09:00:00+00:00");
  });
});

describe("increase display", () => {
  it.each([
    [50, { kind: "up", percent: 50, color: "green.6" }],
    [33.3333, { kind: "up", percent: 33.3333, color: "green.6" }],
    [-50, { kind: "down", percent: 50, color: "red.6" }],
    [0, { kind: "flat", percent: 0, color: "gray.6" }],
    [null, { kind: "none" }],
    [undefined, { kind: "none" }],
  ])("%s gives %j", (increase, expected) => {
    expect(increaseDisplay(increase)).toEqual(expected);
  });
});
