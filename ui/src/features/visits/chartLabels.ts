import dayjs from "dayjs";

const weekdays = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

// The caption of one day of the week's chart: the English three-letter weekday of the day's
// start read on the local clock, whatever the interface language.
export function weekdayLabel(date: string): string {
  const day = dayjs(date);
  return day.isValid() ? weekdays[day.day()] : "";
}
