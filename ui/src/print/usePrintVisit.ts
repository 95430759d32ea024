import { useCallback } from "react";

import type { VisitFull } from "@/bindings";
import { useNotify } from "@/components/notify";
import { a4Height, a4Width, printWindowScale } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";
import { createWindow } from "@/platform";

import { doctorNameKey, encodeDoctorName, encodeVisit, visitKey } from "./handOver";

export const printWindowLabel = "print";
export const printRoute = "/print/visits";

// The print action: hands the visit and the doctor's name over through local storage, then
// opens the print window, which reads them once when it starts. While a print window is still
// open the host refuses a second one; the open printout stays as it was and the user is told.
// Any other refusal is reported as a failed action.
export function usePrintVisit(): (visit: VisitFull, title: string, doctorName: string) => void {
  const notify = useNotify();
  const translate = useTranslator();
  return useCallback(
    (visit, title, doctorName) => {
      window.localStorage.setItem(visitKey, encodeVisit(visit));
      window.localStorage.setItem(doctorNameKey, encodeDoctorName(doctorName));
      createWindow(
        {
          label: printWindowLabel,
          url: printRoute,
          title,
          width: a4Width * printWindowScale,
          height: a4Height * printWindowScale,
          focus: true,
          center: true,
        },
        (reason) =>
          reason === "labelTaken"
            ? notify.info(translate("printoutStillOpen"))
            : notify.error(translate("actionFailed")),
      );
    },
    [notify, translate],
  );
}
