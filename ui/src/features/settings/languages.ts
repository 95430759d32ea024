import type { Locale } from "@/bindings";
import type { DictionaryKey } from "@/i18n/dictionary";

// The languages offered: those the back end stores and the dictionary holds texts for.
export const languageChoices: readonly { value: Locale; label: DictionaryKey }[] = [
  { value: "en", label: "english" },
  { value: "ar", label: "arabic" },
];

// The locale to send for a choice, or null when the choice changes nothing: no choice, the
// language already shown, or one that is not offered.
export function localeToSend(current: string, chosen: string | null): Locale | null {
  if (chosen === null || chosen === current) return null;
  const choice = languageChoices.find((language) => language.value === chosen);
  return choice ? choice.value : null;
}
