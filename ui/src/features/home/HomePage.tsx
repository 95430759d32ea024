import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the home screen of the open visits until that screen is built.
export function HomePage() {
  return (
    <PageLayout>
      <div data-screen="home" />
    </PageLayout>
  );
}
