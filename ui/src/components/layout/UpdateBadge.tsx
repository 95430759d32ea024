import { IconStack2 } from "@tabler/icons-react";
import { useMutation, useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";

import { versionQuery } from "@/api/queries";
import { useTranslator } from "@/i18n/I18nProvider";
import { checkForUpdate, installUpdate, restartProcess, type UpdateInfo } from "@/platform";

import { FooterBadge } from "./FooterBadge";

// Asks the update service once per mounted frame; an answer that arrives after the frame has
// gone is dropped, and a failed check leaves no offer.
function useUpdateOffer(): UpdateInfo | null {
  const [offer, setOffer] = useState<UpdateInfo | null>(null);
  useEffect(() => {
    let mounted = true;
    checkForUpdate().then(
      (update) => {
        if (mounted) setOffer(update);
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);
  return offer;
}

// The application's version, or the offer of a newer one: a click downloads and installs it
// and restarts the program. The badge takes no click while the installation runs.
export function UpdateBadge() {
  const translate = useTranslator();
  const offer = useUpdateOffer();
  const version = useQuery(versionQuery());
  const update = useMutation({
    mutationFn: async () => {
      await installUpdate();
      await restartProcess();
    },
  });

  const icon = <IconStack2 size={14} />;
  if (offer?.available) {
    return (
      <FooterBadge
        warning
        leftSection={icon}
        loading={update.isPending}
        onClick={() => update.mutate()}
      >
        {translate("updateTo", offer.version)}
      </FooterBadge>
    );
  }
  return <FooterBadge leftSection={icon}>{`v${version.data ?? ""}`}</FooterBadge>;
}
