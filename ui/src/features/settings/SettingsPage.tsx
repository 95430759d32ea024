import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the settings page until that screen is built.
export function SettingsPage() {
  return (
    <PageLayout>
      <div data-screen="settings" />
    </PageLayout>
  );
}
