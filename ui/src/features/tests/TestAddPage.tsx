import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the form of a new test until that screen is built.
export function TestAddPage() {
  return (
    <PageLayout size="sm">
      <div data-screen="test-add" />
    </PageLayout>
  );
}
