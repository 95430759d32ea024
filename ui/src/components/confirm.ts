import { modals } from "@mantine/modals";

import { useTranslator } from "@/i18n/I18nProvider";

// Asks before an action that cannot be undone; `onConfirm` runs only when the user confirms.
// `message`, already translated, says what the action takes with it, instead of the general
// question.
export function useConfirm(): (onConfirm: () => void, message?: string) => void {
  const translate = useTranslator();
  return (onConfirm, message) =>
    modals.openConfirmModal({
      title: translate("areYouSure"),
      children: message ?? translate("areYouSureAboutThisAction"),
      labels: { confirm: translate("confirm"), cancel: translate("cancel") },
      onConfirm,
    });
}
