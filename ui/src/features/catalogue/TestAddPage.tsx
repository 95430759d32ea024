import { Paper } from "@mantine/core";

import { PageLayout } from "@/components/layout/PageLayout";

import { TestForm } from "./TestForm";

// The form of a new test.
export function TestAddPage() {
  return (
    <PageLayout size="sm">
      <Paper withBorder p="sm" data-screen="test-add">
        <TestForm />
      </Paper>
    </PageLayout>
  );
}
