import { useAtomValue } from "jotai";

import { decodeDoctorName, decodeVisit, doctorNameKey, visitKey } from "@/print/handOver";
import { PrintSheet } from "@/print/PrintSheet";
import { printPaperSettingsAtom } from "@/state/atoms";

// A4 with no page margins: each sheet is one page.
const pageRule =
  "@page { size: A4; margin: 0; } @media print { html, body { margin: 0; padding: 0; } }";

function readHandOver() {
  return {
    visit: decodeVisit(window.localStorage.getItem(visitKey)),
    doctorName: decodeDoctorName(window.localStorage.getItem(doctorNameKey)),
  };
}

// Read once, when the document starts (before its start-up, which may take a while): a print
// request made while this window is open does not change what it prints.
const handOver = typeof window === "undefined" ? { visit: null, doctorName: "" } : readHandOver();

// The print window's page. Without a readable visit with a patient the page stays empty and nothing
// prints; the user closes the window.
export function PrintPage() {
  const { visit, doctorName } = handOver;
  const settings = useAtomValue(printPaperSettingsAtom);
  return (
    <div data-screen="print">
      <style>{pageRule}</style>
      {visit?.patient && (
        <PrintSheet
          settings={settings}
          patient={visit.patient}
          doctorName={doctorName}
          tests={visit.tests}
          note={visit.note}
        />
      )}
    </div>
  );
}
