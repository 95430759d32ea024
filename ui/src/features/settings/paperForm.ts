// The results-paper designer's form: the stored print settings as the user edits them. A number
// field holds a number, or the text it shows while it is not one (left empty, say); the form
// sends what it holds and the back end refuses what is not a whole number.
import type { PrintPaperSettings } from "@/bindings";
import type { DialogFilter } from "@/platform";

type NumberMember = "nameFontSize" | "descriptionFontSize" | "margin";

export type PaperForm = Omit<PrintPaperSettings, NumberMember> &
  Record<NumberMember, number | string>;

export const paperModes = ["Base", "Predesigned", "Designless"] as const;

export const fontFamilies = ["DEFAULT", "Cairo", "Tajawal", "Noto Kufi Arabic", "Almarai"] as const;

// Only images: the printout can draw nothing else behind the results.
export const templateExtensions = ["png", "jpg", "jpeg", "webp", "gif", "bmp", "svg"] as const;

export function templateFilters(name: string): DialogFilter[] {
  return [{ name, extensions: [...templateExtensions] }];
}

export function paperForm(settings: PrintPaperSettings): PaperForm {
  return { ...settings };
}

// What the previews draw while the form is being edited: the stored settings overlaid with the
// form's values; the template is always the stored one (the upload stores it at once), and a
// number field that holds no number keeps the stored number.
export function previewSettings(stored: PrintPaperSettings, form: PaperForm): PrintPaperSettings {
  const number = (value: number | string, fallback: number) =>
    typeof value === "number" && Number.isFinite(value) ? value : fallback;
  return {
    ...stored,
    ...form,
    templatePath: stored.templatePath,
    nameFontSize: number(form.nameFontSize, stored.nameFontSize),
    descriptionFontSize: number(form.descriptionFontSize, stored.descriptionFontSize),
    margin: number(form.margin, stored.margin),
  };
}

// The record the save sends: every member as the form holds it (the template path is not stored
// by the save, but the record needs it).
export function settingsToSave(form: PaperForm): PrintPaperSettings {
  return form as PrintPaperSettings;
}
