// The periods the finance page asks the back end about. Every period is built on the local
// clock (a week starts on Sunday at 00:00, a month on the 1st, a year on 1 January) and then
// written as UTC texts, the form the back end compares.
import dayjs, { type Dayjs } from "dayjs";

import type { FinanceQuery } from "@/bindings";
import { utcText } from "@/components/format/utcText";

export type PeriodUnit = "years" | "months" | "weeks";

export const periodUnits: readonly PeriodUnit[] = ["years", "months", "weeks"];

// Rows of one page of the period table.
export const periodPageSize = 10;

// English month abbreviations, whatever the interface language.
const monthNames = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
];

const dayjsUnit = { years: "year", months: "month", weeks: "week" } as const;

function plus(instant: Dayjs, unit: PeriodUnit, count: number): Dayjs {
  return instant.add(count, dayjsUnit[unit]);
}

// The start of the unit that holds `instant`, on the local clock.
function unitStart(instant: Dayjs, unit: PeriodUnit): Dayjs {
  const day = instant.startOf("day");
  switch (unit) {
    case "years":
      return day.month(0).date(1);
    case "months":
      return day.date(1);
    case "weeks":
      // day() counts from Sunday (0), whatever the locale.
      return day.subtract(day.day(), "day");
  }
}

function two(n: number): string {
  return String(n).padStart(2, "0");
}

// "2025", "2025 Sep", "2025 Sep 21" (the week's Sunday).
export function periodKey(start: Date, unit: PeriodUnit): string {
  const year = String(start.getFullYear()).padStart(4, "0");
  if (unit === "years") return year;
  const month = `${year} ${monthNames[start.getMonth()]}`;
  return unit === "months" ? month : `${month} ${two(start.getDate())}`;
}

// One period of `unit` starting at `start`, compared with the one just before it.
// `plus` on a bare Date: the same local calendar arithmetic, without the objects a dayjs step
// makes (the period lists take thousands of steps when the finance page is shown). A day of the
// month past the 28th leaves it to dayjs, which keeps such a day within the shorter months.
function plusDate(start: Date, unit: PeriodUnit, count: number): Date {
  if (unit !== "weeks" && start.getDate() > 28) return plus(dayjs(start), unit, count).toDate();
  const next = new Date(start.getTime());
  if (unit === "years") next.setFullYear(next.getFullYear() + count);
  else if (unit === "months") next.setMonth(next.getMonth() + count);
  else next.setDate(next.getDate() + 7 * count);
  return next;
}

export function periodQuery(start: Date, unit: PeriodUnit): FinanceQuery {
  return {
    key: periodKey(start, unit),
    duration: { from: utcText(start), to: utcText(plusDate(start, unit, 1)) },
    comparedTo: { from: utcText(plusDate(start, unit, -1)), to: utcText(start) },
  };
}

// Every complete unit from the one holding 1 January 2000 (local) up to now, newest first: a
// row is listed while its start lies before now minus one unit, so the running unit is not.
export function periodList(unit: PeriodUnit, now: Date): FinanceQuery[] {
  const limit = plus(dayjs(now), unit, -1).valueOf();
  const rows: FinanceQuery[] = [];
  for (
    let start = unitStart(dayjs(new Date(2000, 0, 1)), unit).toDate();
    start.getTime() < limit;
    start = plusDate(start, unit, 1)
  ) {
    rows.push(periodQuery(start, unit));
  }
  return rows.reverse();
}

export type PeriodLists = Record<PeriodUnit, FinanceQuery[]>;

export function periodLists(now: Date): PeriodLists {
  return {
    years: periodList("years", now),
    months: periodList("months", now),
    weeks: periodList("weeks", now),
  };
}

export function pageCount(rows: number): number {
  return Math.ceil(rows / periodPageSize);
}

// The rows of page `page` (from 1); an empty list when there is no such page.
export function periodPage(rows: FinanceQuery[], page: number): FinanceQuery[] {
  if (!Number.isInteger(page) || page < 1) return [];
  return rows.slice((page - 1) * periodPageSize, page * periodPageSize);
}

// The cards: the last year, month and week up to now (cut to the whole second), each compared
// with the same span just before it. Rolling spans, not calendar ones.
export function cardQueries(now: Date): FinanceQuery[] {
  const end = dayjs(Math.floor(now.getTime() / 1000) * 1000);
  return periodUnits.map((unit) => ({
    key: unit,
    duration: { from: utcText(plus(end, unit, -1).toDate()), to: utcText(end.toDate()) },
    comparedTo: {
      from: utcText(plus(end, unit, -2).toDate()),
      to: utcText(plus(end, unit, -1).toDate()),
    },
  }));
}

export type IncreaseDisplay =
  | { kind: "none" }
  | { kind: "up" | "down" | "flat"; percent: number; color: "green.6" | "red.6" | "gray.6" };

// How a change of income shows: nothing when there is none to tell (null), else its size
// without the sign and the direction by colour and arrow.
export function increaseDisplay(increase: number | null | undefined): IncreaseDisplay {
  if (increase === null || increase === undefined || Number.isNaN(increase))
    return { kind: "none" };
  const percent = Math.abs(increase);
  if (increase > 0) return { kind: "up", percent, color: "green.6" };
  if (increase < 0) return { kind: "down", percent, color: "red.6" };
  return { kind: "flat", percent: 0, color: "gray.6" };
}
