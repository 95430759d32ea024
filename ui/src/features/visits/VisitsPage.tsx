import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the visits page until that screen is built.
export function VisitsPage() {
  return (
    <PageLayout>
      <div data-screen="visits" />
    </PageLayout>
  );
}
