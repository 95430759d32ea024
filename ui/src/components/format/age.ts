import dayjs from "dayjs";

import type { Translate } from "@/i18n/I18nProvider";

// A person's age from a birth date (a date-time text) at `now`, in whole units of the local
// calendar, the unit words singular whatever the number: "46 year" from 15 years on, "6 year
// 5 month" below, "2 month 11 day" under a year, "11 day" under a month. A missing birth date,
// or one that is no date at all, is "Not specified".
export function ageText(
  translate: Translate,
  birthDate: string | null | undefined,
  now: Date = new Date(),
): string {
  if (!birthDate) return translate("notSpecified");
  const born = dayjs(birthDate);
  if (!born.isValid()) return translate("notSpecified");
  const at = dayjs(now);

  const years = at.diff(born, "year");
  const months = at.diff(born, "month");
  if (years > 0) {
    if (years >= 15) return `${years} ${translate("year")}`;
    return `${years} ${translate("year")} ${months - years * 12} ${translate("month")}`;
  }
  if (months > 0) {
    const days = at.diff(born.add(months, "month"), "day");
    return `${months} ${translate("month")} ${days} ${translate("day")}`;
  }
  return `${at.diff(born, "day")} ${translate("day")}`;
}
