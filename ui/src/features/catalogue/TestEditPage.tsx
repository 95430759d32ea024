import { Paper } from "@mantine/core";
import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";

import { commands } from "@/api/commands";
import { PageLayout } from "@/components/layout/PageLayout";
import { queryKeys } from "@/state/queryClient";
import { useStartReads } from "@/state/startReads";
import { TestForm } from "./TestForm";

// The form of a stored test, drawn once the test has been read. Every visit reads it anew.
export function TestEditPage() {
  const { id = "" } = useParams();
  const read = { queryKey: [queryKeys.testsRetrieve, id], queryFn: () => commands.testsRetrieve(id), gcTime: 0 };
  const refetchOnMount = useStartReads([read]);
  const test = useQuery({ ...read, refetchOnMount });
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
