import dayjs from "dayjs";

import { dayRangeBounds } from "@/components/format/utcText";

// A range of calendar days as the calendar holds it: "YYYY-MM-DD" texts, the last one absent
// while only the first day of a new range is picked.
export type DayRange = [string | null, string | null];

export type Bounds = { from: string; to: string };

// Today on the local clock, as a calendar day.
export function localToday(now: Date = new Date()): string {
  return dayjs(now).format("YYYY-MM-DD");
}

// The UTC bounds of the picked days: from the first day's local midnight to 23:59:59 of the
// last day on the local clock. A half-picked range stands for its first day alone, so every
// bound sent is a date-time text; a range without any day (which the calendar does not make)
// stands for today.
export function rangeBounds(range: DayRange, today: string = localToday()): Bounds {
  const first = range[0] ?? range[1] ?? today;
  const last = range[1] ?? first;
  return dayRangeBounds(first, last);
}
