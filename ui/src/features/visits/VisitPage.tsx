import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";

import { commands } from "@/api/commands";
import { PageLayout } from "@/components/layout/PageLayout";
import { queryKeys } from "@/state/queryClient";
import { VisitScreen } from "./VisitScreen";

// One visit: the frame says "Loading..." until the visit has been read. (An unknown id is
// never answered, so it stays there.) Each visit gets a screen of its own, so moving from one
// visit to another starts every field afresh.
export function VisitPage() {
  const { id } = useParams();
  const visit = useQuery({
    queryKey: [queryKeys.visitsRetrieve, id],
    queryFn: () => commands.visitsRetrieve(id ?? ""),
    enabled: Boolean(id),
  });
  const shown = visit.data && visit.data.id === id ? visit.data : undefined;
  return <PageLayout>{shown ? <VisitScreen key={shown.id} visit={shown} /> : "Loading..."}</PageLayout>;
}
