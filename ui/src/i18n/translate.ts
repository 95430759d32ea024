import { dictionary, type DictionaryRow } from "./dictionary";

export type InterfaceLocale = keyof DictionaryRow;

export const interfaceLocales: readonly InterfaceLocale[] = ["en", "ar", "kr"];

export function isInterfaceLocale(value: string): value is InterfaceLocale {
  return (interfaceLocales as readonly string[]).includes(value);
}

// The text of `key` in `locale` with its placeholders filled. A key the dictionary lacks, or a
// row without a text in that locale, shows the key itself. "_n" stands for the n-th value;
// only its first occurrence is replaced, and a value that is missing, empty, zero or false
// shows as "{}".
export function translateText(
  locale: string,
  key: string,
  values: readonly unknown[] = [],
): string {
  const row: DictionaryRow | undefined = Object.hasOwn(dictionary, key)
    ? (dictionary as Record<string, DictionaryRow>)[key]
    : undefined;
  const text = row && isInterfaceLocale(locale) ? row[locale] : "";
  let result = text === "" ? key : text;
  values.forEach((value, n) => {
    const placeholder = `_${n}`;
    const at = result.indexOf(placeholder);
    if (at < 0) return;
    // Sliced in rather than String.replace: a value holding "$&" must show as typed. Any value
    // shows as its own text.
    // eslint-disable-next-line @typescript-eslint/no-base-to-string
    const text = value ? String(value) : "{}";
    result = result.slice(0, at) + text + result.slice(at + placeholder.length);
  });
  return result;
}
