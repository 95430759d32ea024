import dayjs from "dayjs";

// The x caption of one day of the registrations chart: the day of the month, without a
// leading zero, of the day's start read on the local clock.
export function dayOfMonthLabel(date: string): string {
  const day = dayjs(date);
  return day.isValid() ? String(day.date()) : "";
}
