import { Paper } from "@mantine/core";
import { useLocation, useSearchParams } from "react-router";

import { PageLayout } from "@/components/layout/PageLayout";

import { PatientForm } from "./PatientForm";
import { newPatientValues } from "./patientValues";

// "/patients/add", and "/patients/add?from=HOME" from the open-visit palette. Every arrival here
// starts an empty form, also straight from another address of this route.
export function PatientAddPage() {
  const [search] = useSearchParams();
  const { key } = useLocation();
  return (
    <PageLayout size="xs">
      <Paper withBorder p="sm" data-screen="patient-add">
        <PatientForm
          key={key}
          values={newPatientValues}
          storedBirthDate=""
          patientId={null}
          fromHome={search.get("from") === "HOME"}
        />
      </Paper>
    </PageLayout>
  );
}
