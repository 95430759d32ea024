import dayjs from "dayjs";

import { localDayStartUtc } from "@/components/format/utcText";

// The Age and Birth date fields move together. The birth date they hold is either an instant
// (ISO text, from Age or from the stored patient) or a calendar day "YYYY-MM-DD" (picked in
// Birth date); either way the local day it falls on is the patient's birthday.

// A new patient, or one stored without a birth date, starts at 1 January 2000, local time.
export function initialBirthDate(stored?: string | null): string {
  if (stored && dayjs(stored).isValid()) return stored;
  return new Date(2000, 0, 1).toISOString();
}

// Typing an age N puts the birth date N years before now (a leap day falls back to 28 February).
export function birthDateFromAge(age: number, now: Date = new Date()): string {
  return dayjs(now).subtract(age, "year").toISOString();
}

// Whole years from the birth date to now on the local calendar, as the age badges count them.
export function ageFromBirthDate(birthDate: string, now: Date = new Date()): number {
  return dayjs(now).diff(dayjs(birthDate), "year");
}

// What is stored: the start of the birthday's local day, in UTC.
export function birthDateToSend(birthDate: string): string {
  return localDayStartUtc(birthDate);
}
