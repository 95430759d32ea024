import { createContext, type ReactNode, useCallback, useContext, useMemo, useState } from "react";

import { dictionary, type DictionaryKey } from "./dictionary";
import { type InterfaceLocale, translateText } from "./translate";

type I18nValue = {
  dictionary: typeof dictionary;
  locale: InterfaceLocale;
  setLocale: (locale: InterfaceLocale) => void;
};

const I18nContext = createContext<I18nValue | null>(null);

export function I18nProvider({
  defaultLocale,
  children,
}: {
  defaultLocale: InterfaceLocale;
  children: ReactNode;
}) {
  const [locale, setLocale] = useState<InterfaceLocale>(defaultLocale);
  const value = useMemo(() => ({ dictionary, locale, setLocale }), [locale]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error("useI18n must be used within an I18nProvider");
  return value;
}

export type Translate = (key: DictionaryKey, ...values: unknown[]) => string;

// `fixedLocale` pins the language whatever the interface's locale (the printout's patient
// header is always Arabic).
export function useTranslator(fixedLocale?: InterfaceLocale): Translate {
  const { locale } = useI18n();
  const language = fixedLocale ?? locale;
  return useCallback((key, ...values) => translateText(language, key, values), [language]);
}
