import { useMutation } from "@tanstack/react-query";

import { commands } from "@/api/commands";
import { useTranslator } from "@/i18n/I18nProvider";
import { reloadDocument } from "@/platform";

import { FooterBadge } from "./FooterBadge";

// Forgets the session token; the reloaded document starts at the login page.
export function LogoutBadge() {
  const translate = useTranslator();
  const logout = useMutation({
    mutationFn: () => commands.setToken(""),
    onSuccess: reloadDocument,
  });
  return (
    <FooterBadge loading={logout.isPending} onClick={() => logout.mutate()}>
      {translate("logout")}
    </FooterBadge>
  );
}
