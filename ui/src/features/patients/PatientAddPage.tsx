import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the form of a new patient until that screen is built.
export function PatientAddPage() {
  return (
    <PageLayout size="xs">
      <div data-screen="patient-add" />
    </PageLayout>
  );
}
