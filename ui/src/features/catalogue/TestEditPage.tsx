import { Paper } from "@mantine/core";
import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";

import { testQuery } from "@/api/queries";
import { useReadAhead } from "@/api/screenReads";
import { PageLayout } from "@/components/layout/PageLayout";

import { TestForm } from "./TestForm";

// The form of a stored test, drawn once the test has been read. Every visit reads it anew.
export function TestEditPage() {
  const { id = "" } = useParams();
  const testRead = testQuery(id);
  const ahead = useReadAhead([testRead]);
  const test = useQuery(ahead(testRead));
  return (
    <PageLayout>
      <div data-screen="test-edit" data-id={id}>
        {test.data && (
          <Paper withBorder p="sm">
            <TestForm key={id} test={test.data} />
          </Paper>
        )}
      </div>
    </PageLayout>
  );
}
