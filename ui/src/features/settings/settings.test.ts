import { describe, expect, it } from "vitest";

import { defaultPrintPaperSettings } from "@/state/atoms";

import { localeToSend } from "./languages";
import { type PaperForm, paperForm, previewSettings, templateFilters } from "./paperForm";

describe("localeToSend", () => {
  it.each([
    ["en", "ar", "ar"],
    ["ar", "en", "en"],
    ["en", "en", null],
    ["ar", "ar", null],
    ["en", null, null],
    ["ar", null, null],
    ["en", "kr", null],
    ["en", "fr", null],
  ] as const)("from %s, choosing %s sends %s", (current, chosen, sent) => {
    expect(localeToSend(current, chosen)).toBe(sent);
  });
});

describe("previewSettings", () => {
  const stored = {
    ...defaultPrintPaperSettings,
    name: "Stored lab",
    templatePath: "/data/assets/print-paper-1.png",
    margin: 50,
  };
  const form = (changes: Partial<PaperForm>): PaperForm => ({ ...paperForm(stored), ...changes });

  it.each([
    ["an untouched form draws the stored settings", {}, {}],
    [
      "edited texts, flags, mode and colour are drawn",
      { name: "New lab", showNote: true, mode: "Designless", brandColor: "#7048e8" },
      { name: "New lab", showNote: true, mode: "Designless", brandColor: "#7048e8" },
    ],
    [
      "edited numbers are drawn",
      { margin: 125, nameFontSize: 30, descriptionFontSize: 12 },
      { margin: 125, nameFontSize: 30, descriptionFontSize: 12 },
    ],
    [
      "an emptied number field keeps the stored number",
      { margin: "", nameFontSize: "" },
      { margin: 50, nameFontSize: 46 },
    ],
    [
      "a number field holding a sign only keeps the stored number",
      { descriptionFontSize: "-" },
      { descriptionFontSize: 20 },
    ],
    [
      "the template is always the stored one",
      { templatePath: "" },
      { templatePath: "/data/assets/print-paper-1.png" },
    ],
  ] as [string, Partial<PaperForm>, Partial<typeof stored>][])("%s", (_, changes, drawn) => {
    expect(previewSettings(stored, form(changes))).toEqual({ ...stored, ...drawn });
  });
});

describe("the template dialog", () => {
  it("offers images only, under the given name", () => {
    const [filter, ...others] = templateFilters("Image");
    expect(others).toEqual([]);
    expect(filter.name).toBe("Image");
    expect(filter.extensions).toEqual(expect.arrayContaining(["png", "jpg", "jpeg", "webp"]));
    expect(filter.extensions).not.toContain("pdf");
  });
});
