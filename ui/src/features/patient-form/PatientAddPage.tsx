import { Paper } from "@mantine/core";
import { useSearchParams } from "react-router";

import { PageLayout } from "@/components/layout/PageLayout";
import { PatientForm } from "./PatientForm";
import { newPatientValues } from "./patientValues";

// "/patients/add", and "/patients/add?from=HOME" from the open-visit palette.
export function PatientAddPage() {
  const [search] = useSearchParams();
  return (
    <PageLayout size="xs">
      <Paper withBorder p="sm" data-screen="patient-add">
        <PatientForm values={newPatientValues} storedBirthDate="" patientId={null} fromHome={search.get("from") === "HOME"} />
      </Paper>
    </PageLayout>
  );
}
