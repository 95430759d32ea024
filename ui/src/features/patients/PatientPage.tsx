import { useParams } from "react-router";

import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the patient page until that screen is built.
export function PatientPage() {
  const { id } = useParams();
  return (
    <PageLayout>
      <div data-screen="patient" data-id={id} />
    </PageLayout>
  );
}
