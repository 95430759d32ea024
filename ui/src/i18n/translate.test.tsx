import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { dictionary } from "./dictionary";
import { I18nProvider, useI18n, useTranslator } from "./I18nProvider";
import { type InterfaceLocale, translateText } from "./translate";

describe("translateText", () => {
  it.each([
    ["en", "home", "Home"],
    ["ar", "home", "الرئيسية"],
    ["ar", "male", "ذكر"],
    ["en", "homme", "homme"],
    ["ar", "toString", "toString"],
    ["kr", "home", "home"],
    ["fr", "home", "home"],
  ])("in %s gives %s as %s", (locale, key, text) => {
    expect(translateText(locale, key)).toBe(text);
  });

  it.each<[string, unknown[], string]>([
    ["a version", ["3.3.14"], "Update to version 3.3.14"],
    ["an empty value", [""], "Update to version {}"],
    ["zero", [0], "Update to version {}"],
    ["false", [false], "Update to version {}"],
    ["null", [null], "Update to version {}"],
    ["no value", [], "Update to version _0"],
    ["a value holding replacement patterns", ["$& $1"], "Update to version $& $1"],
    ["a value without a placeholder", ["3.3.14", "extra"], "Update to version 3.3.14"],
  ])("fills _0 of updateTo with %s", (_, values, text) => {
    expect(translateText("en", "updateTo", values)).toBe(text);
  });

  it("fills only the first occurrence of a placeholder, in turn for each value", () => {
    expect(translateText("en", "_0 and _0, _1", ["a", "b"])).toBe("a and _0, b");
  });

  it("fills the Arabic comparison with the Arabic period name", () => {
    expect(translateText("ar", "comparedToLast", [translateText("ar", "week")])).toBe(
      "مقارنةً باخر اسبوع",
    );
    expect(translateText("en", "comparedToLast", [translateText("en", "month")])).toBe(
      "compared to last month",
    );
  });
});

describe("dictionary", () => {
  it("has an English and an Arabic text in every row and no Kurdish text yet", () => {
    for (const [key, row] of Object.entries(dictionary)) {
      expect(row.en, key).not.toBe("");
      expect(row.ar, key).not.toBe("");
      expect(row.kr, key).toBe("");
    }
  });

  // The screens show these exactly as written, slips included.
  it.each([
    ["sendToDoctor", "Sned to doctor"],
    ["allVisits", "All vists"],
    ["customizePrintPaper", "Customize praint paper"],
    ["noParameterSpeceified", "No parameter speceified"],
    ["languageFieldDesc", "Choose your prefered language"],
    ["printPaperSettingsUpdated", "Successfully update print paper settings"],
    ["dontHaveAccount", "Don\u2019t have an account?"],
    ["oops", "Oops! something went wrong"],
  ] as const)("keeps the English text of %s", (key, text) => {
    expect(dictionary[key].en).toBe(text);
  });

  it("names each language in its own script in both locales", () => {
    for (const key of ["english", "arabic", "kurdish"] as const) {
      expect(dictionary[key].ar).toBe(dictionary[key].en);
    }
  });
});

function Probe({ fixed }: { fixed?: InterfaceLocale }) {
  const translate = useTranslator(fixed);
  return <>{`${translate("male")}|${translate("updateTo", "2.0")}`}</>;
}

function LocaleProbe() {
  return <>{useI18n().locale}</>;
}

describe("useTranslator", () => {
  it.each([
    [undefined, "en", "Male|Update to version 2.0"],
    ["ar", "en", "ذكر|تحديث إلى النسخة 2.0"],
    [undefined, "ar", "ذكر|تحديث إلى النسخة 2.0"],
    ["en", "ar", "Male|Update to version 2.0"],
  ] as const)("fixed to %s in an interface in %s", (fixed, locale, text) => {
    const html = renderToString(
      <I18nProvider defaultLocale={locale}>
        <Probe fixed={fixed} />
      </I18nProvider>,
    );
    expect(html).toBe(text);
  });

  it("starts in the provider's default locale", () => {
    expect(
      renderToString(
        <I18nProvider defaultLocale="en">
          <LocaleProbe />
        </I18nProvider>,
      ),
    ).toBe("en");
  });

  it("fails outside the provider", () => {
    expect(() => renderToString(<Probe />)).toThrow("useI18n must be used within an I18nProvider");
  });
});
