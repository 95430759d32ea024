import { modals } from "@mantine/modals";

import { useTranslator } from "@/i18n/I18nProvider";

// Asks before an action that cannot be undone; `onConfirm` runs only when the user confirms.
export function useConfirm(): (onConfirm: () => void) => void {
  const translate = useTranslator();
  return (onConfirm) =>
    modals.openConfirmModal({
      title: translate("areYouSure"),
      children: translate("areYouSureAboutThisAction"),
      labels: { confirm: translate("confirm"), cancel: translate("cancel") },
      onConfirm,
    });
}
