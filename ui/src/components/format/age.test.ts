import { describe, expect, it } from "vitest";

import type { Translate } from "@/i18n/I18nProvider";
import { translateText } from "@/i18n/translate";

import { ageText } from "./age";

const inLocale =
  (locale: string): Translate =>
  (key, ...values) =>
    translateText(locale, key, values);

// Noon of 12 December 2026 on the local clock (the tests run three hours ahead of UTC).
const now = new Date(2026, 11, 12, 12, 0, 0);

describe("ageText", () => {
  it.each([
    ["2020-06-15", "6 year 5 month"],
    ["1980-01-01", "46 year"],
    ["2026-10-01", "2 month 11 day"],
    ["2026-12-01", "11 day"],
    // Exactly 15 years: the years alone; one day short of it: years and months.
    ["2011-12-12", "15 year"],
    ["2011-12-13", "14 year 11 month"],
    ["2025-12-12", "1 year 0 month"],
    ["2025-12-13", "11 month 29 day"],
    ["2026-11-12", "1 month 0 day"],
    ["2026-12-12", "0 day"],
    // A stored birth date is a UTC text: 21:00 UTC is the next local day's midnight here.
    ["2011-12-11T21:00:00+00:00", "15 year"],
    ["2011-12-12T21:00:00+00:00", "14 year 11 month"],
  ])("born %s: %s", (birthDate, expected) => {
    expect(ageText(inLocale("en"), birthDate, now)).toBe(expected);
  });

  it("uses the words of the locale, the numbers unchanged", () => {
    expect(ageText(inLocale("ar"), "2020-06-15", now)).toBe("6 سنة 5 شهر");
    expect(ageText(inLocale("ar"), "2026-10-01", now)).toBe("2 شهر 11 يوم");
  });

  it.each([[""], [null], [undefined], ["not a date"]])("shows %j as not specified", (birthDate) => {
    expect(ageText(inLocale("en"), birthDate, now)).toBe("Not specified");
    expect(ageText(inLocale("ar"), birthDate, now)).toBe("غير محدد");
  });
});
