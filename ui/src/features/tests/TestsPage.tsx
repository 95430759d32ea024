import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the tests page until that screen is built.
export function TestsPage() {
  return (
    <PageLayout>
      <div data-screen="tests" />
    </PageLayout>
  );
}
