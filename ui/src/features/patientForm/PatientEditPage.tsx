import { Paper } from "@mantine/core";
import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";

import { patientQuery } from "@/api/queries";
import { PageLayout } from "@/components/layout/PageLayout";

import { PatientForm } from "./PatientForm";
import { storedPatientValues } from "./patientValues";

// "/patients/edit/:id". The form is filled only from an answer read after the route was opened:
// a copy cached from before would show, and save back, values an earlier edit has replaced.
export function PatientEditPage() {
  const { id = "" } = useParams();
  const { data: patient, isFetchedAfterMount } = useQuery(patientQuery(id));
  const ready = isFetchedAfterMount && patient;
  return (
    <PageLayout size="xs">
      <Paper withBorder p="sm" data-screen="patient-edit" data-id={id}>
        {ready && (
          <PatientForm
            key={patient.id}
            values={storedPatientValues(patient)}
            storedBirthDate={patient.birthDate}
            patientId={patient.id}
            fromHome={false}
          />
        )}
      </Paper>
    </PageLayout>
  );
}
