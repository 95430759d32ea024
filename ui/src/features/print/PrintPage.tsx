import { useAtomValue } from "jotai";
import { useState } from "react";

import { decodeDoctorName, decodeVisit, doctorNameKey, visitKey } from "@/components/print/handOver";
import { PrintSheet } from "@/components/print/PrintSheet";
import { printPaperSettingsAtom } from "@/state/atoms";

// A4 with no page margins: each sheet is one page.
const pageRule = "@page { size: A4; margin: 0; } @media print { html, body { margin: 0; padding: 0; } }";

function readHandOver() {
  return {
    visit: decodeVisit(window.localStorage.getItem(visitKey)),
    doctorName: decodeDoctorName(window.localStorage.getItem(doctorNameKey)),
  };
}

// The print window's page. It reads the hand-over once, when it starts: a later print request
// does not redraw it. Without a readable visit with a patient the page stays empty and nothing
// prints; the user closes the window.
export function PrintPage() {
  const [{ visit, doctorName }] = useState(readHandOver);
  const settings = useAtomValue(printPaperSettingsAtom);
  return (
    <div data-screen="print">
      <style>{pageRule}</style>
      {visit?.patient && (
        <PrintSheet settings={settings} patient={visit.patient} doctorName={doctorName} tests={visit.tests} note={visit.note} />
      )}
    </div>
  );
}
