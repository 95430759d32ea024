import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";

import { commands } from "@/api/commands";
import { PageLayout } from "@/components/layout/PageLayout";
import { queryKeys } from "@/state/queryClient";

// One visit: the frame says "Loading..." until the visit has been read. (An unknown id is
// never answered, so it stays there.) The visit screen itself stands in until it is built.
export function VisitPage() {
  const { id } = useParams();
  const visit = useQuery({
    queryKey: [queryKeys.visitsRetrieve, id],
    queryFn: () => commands.visitsRetrieve(id ?? ""),
    enabled: Boolean(id),
  });
  return <PageLayout>{visit.data ? <div data-screen="visit" data-id={id} /> : "Loading..."}</PageLayout>;
}
