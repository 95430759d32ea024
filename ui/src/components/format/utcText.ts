// Instants as the back end stores and compares them: UTC, whole seconds, the offset written
// "+00:00" (2025-01-01T00:00:00+00:00). The back end compares these texts as text, so every
// bound the interface sends goes through here.

export function utcText(instant: Date | string | number): string {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) throw new RangeError(`not an instant: ${String(instant)}`);
  return `${date.toISOString().slice(0, 19)}+00:00`;
}

// The start of a calendar day on the local clock, written in UTC. `day` is a "YYYY-MM-DD"
// text or an instant whose local day counts.
export function localDayStartUtc(day: Date | string): string {
  return utcText(localMidnight(day, 0));
}

// A range of whole local days, both ends included: from the first day's local midnight to one
// second before the midnight that ends the last day.
export function dayRangeBounds(
  firstDay: Date | string,
  lastDay: Date | string,
): { from: string; to: string } {
  const end = localMidnight(lastDay, 1);
  return { from: localDayStartUtc(firstDay), to: utcText(end.getTime() - 1000) };
}

const calendarDay = /^(\d{4})-(\d{2})-(\d{2})$/;

function localMidnight(day: Date | string, plusDays: number): Date {
  let year: number, month: number, date: number;
  const match = typeof day === "string" ? calendarDay.exec(day) : null;
  if (match) {
    [year, month, date] = [Number(match[1]), Number(match[2]) - 1, Number(match[3])];
  } else {
    const instant = new Date(day);
    if (Number.isNaN(instant.getTime())) throw new RangeError(`not a day: ${String(day)}`);
    [year, month, date] = [instant.getFullYear(), instant.getMonth(), instant.getDate()];
  }
  return new Date(year, month, date + plusDays);
}
