import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the help page until that screen is built.
export function HelpPage() {
  return (
    <PageLayout>
      <div data-screen="help" />
    </PageLayout>
  );
}
