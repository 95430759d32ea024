import type { PrintPaperSettings, VisitFull } from "@/bindings";
import { previewScale } from "@/config/constants";

import { sampleDoctorName, samplePatient } from "./sample";
import { SheetPreview } from "./SheetPreview";

// The sample visit on the results paper laid out by `settings`, at the previews' scale.
export function SamplePreview({
  settings,
  visit,
}: {
  settings: PrintPaperSettings;
  visit: VisitFull;
}) {
  return (
    <SheetPreview
      scale={previewScale}
      settings={settings}
      patient={samplePatient}
      doctorName={sampleDoctorName}
      tests={visit.tests}
      note={visit.note}
    />
  );
}
