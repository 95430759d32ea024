import { describe, expect, it } from "vitest";

import type { Translate } from "@/i18n/I18nProvider";
import { translateText } from "@/i18n/translate";

import { genderLabel, maritalStatusLabel, yesNoLabel } from "./codeLabels";
import { genderColor } from "./gender";

const en: Translate = (key, ...values) => translateText("en", key, values);
const ar: Translate = (key, ...values) => translateText("ar", key, values);

describe("labels of stored codes", () => {
  it.each([
    ["Male", "Male", "ذكر", "blue"],
    ["Female", "Female", "انثى", "pink"],
    ["male", "", "", "gray"],
    ["", "", "", "gray"],
  ])("gender %j", (code, english, arabic, color) => {
    expect(genderLabel(en, code)).toBe(english);
    expect(genderLabel(ar, code)).toBe(arabic);
    expect(genderColor(code)).toBe(color);
  });

  it.each([
    ["Single", "Single"],
    ["Married", "Married"],
    ["Divorced", "Divorced"],
    ["Widowed", "Widowed"],
    ["NotSpecified", "Not specified"],
    ["Engaged", ""],
    ["", ""],
  ])("marital status %j", (code, english) => {
    expect(maritalStatusLabel(en, code)).toBe(english);
  });

  it.each([
    ["Yes", "Yes", "نعم"],
    ["No", "No", "لا"],
    ["NotSpecified", "Not specified", "غير محدد"],
    ["yes", "Not specified", "غير محدد"],
    ["", "Not specified", "غير محدد"],
  ])("yes-no %j", (code, english, arabic) => {
    expect(yesNoLabel(en, code)).toBe(english);
    expect(yesNoLabel(ar, code)).toBe(arabic);
  });
});
