import { useParams } from "react-router";

import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the form of a stored patient until that screen is built.
export function PatientEditPage() {
  const { id } = useParams();
  return (
    <PageLayout size="xs">
      <div data-screen="patient-edit" data-id={id} />
    </PageLayout>
  );
}
