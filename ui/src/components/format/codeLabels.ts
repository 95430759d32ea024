import type { Translate } from "@/i18n/I18nProvider";

// The stored codes as the user reads them; a code outside the known set shows as written below.

export function genderLabel(translate: Translate, gender: string): string {
  if (gender === "Male") return translate("male");
  if (gender === "Female") return translate("female");
  return "";
}

export function maritalStatusLabel(translate: Translate, status: string): string {
  switch (status) {
    case "Single":
      return translate("single");
    case "Married":
      return translate("married");
    case "Divorced":
      return translate("divorced");
    case "Widowed":
      return translate("widowed");
    case "NotSpecified":
      return translate("notSpecified");
    default:
      return "";
  }
}

// Smoker and alcoholic answers: anything but "Yes" and "No" is "Not specified".
export function yesNoLabel(translate: Translate, answer: string): string {
  if (answer === "Yes") return translate("yes");
  if (answer === "No") return translate("no");
  return translate("notSpecified");
}
