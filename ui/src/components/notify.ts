// The screens' notifications: green success, blue info, red error, each titled in the user's
// language. The message is given already translated and is shown as text.
import { notifications } from "@mantine/notifications";

import { type Translate, useTranslator } from "@/i18n/I18nProvider";

export type Notify = {
  success: (message: string) => void;
  info: (message: string) => void;
  error: (message: string) => void;
};

export function createNotify(translate: Translate): Notify {
  return {
    success: (message) =>
      notifications.show({ color: "green", title: translate("success"), message }),
    info: (message) => notifications.show({ color: "blue", title: translate("done"), message }),
    error: (message) => notifications.show({ color: "red", title: translate("error"), message }),
  };
}

export function useNotify(): Notify {
  return createNotify(useTranslator());
}
