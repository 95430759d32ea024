import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the patients page until that screen is built.
export function PatientsPage() {
  return (
    <PageLayout>
      <div data-screen="patients" />
    </PageLayout>
  );
}
