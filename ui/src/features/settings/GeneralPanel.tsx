import { Select } from "@mantine/core";
import { IconLanguage } from "@tabler/icons-react";
import { useMutation } from "@tanstack/react-query";

import { commands } from "@/api/commands";
import type { Locale } from "@/bindings";
import { useI18n, useTranslator } from "@/i18n/I18nProvider";
import { reloadDocument } from "@/platform";

import { languageChoices, localeToSend } from "./languages";
import { SettingRow } from "./SettingRow";

export function GeneralPanel() {
  const translate = useTranslator();
  const { locale } = useI18n();
  // A refused locale changes nothing and says nothing; the select keeps the current language.
  const setLocale = useMutation({
    mutationFn: (value: Locale) => commands.setLocale(value),
    onSuccess: reloadDocument,
    meta: { silent: true },
  });
  return (
    <SettingRow label={translate("language")} description={translate("languageFieldDesc")}>
      <Select
        leftSection={<IconLanguage size={18} />}
        value={locale}
        allowDeselect={false}
        data={languageChoices.map(({ value, label }) => ({ value, label: translate(label) }))}
        onChange={(chosen) => {
          const value = localeToSend(locale, chosen);
          if (value !== null) setLocale.mutate(value);
        }}
        data-language-select
      />
    </SettingRow>
  );
}
