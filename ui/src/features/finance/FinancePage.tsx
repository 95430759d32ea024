import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the finance page until that screen is built.
export function FinancePage() {
  return (
    <PageLayout>
      <div data-screen="finance" />
    </PageLayout>
  );
}
