import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { useParams } from "react-router";

import { commands } from "@/api/commands";
import { PageLayout } from "@/components/layout/PageLayout";
import { queryKeys } from "@/state/queryClient";
import { useStartReads } from "@/state/startReads";
import { doctorsQuery } from "./DoctorRow";
import { catalogueQuery } from "./TestPicker";
import { VisitScreen } from "./VisitScreen";

// One visit: the frame says "Loading..." until the visit has been read. (An unknown id is
// never answered, so it stays there.) Each visit gets a screen of its own, so moving from one
// visit to another starts every field afresh.
export function VisitPage() {
  const { id } = useParams();
  const queryClient = useQueryClient();
  // What the screen's pickers offer is read while the visit is: they then ask nothing once the
  // visit is shown, and their answers are not handled while the screen is being drawn.
  useEffect(() => {
    void queryClient.prefetchQuery(catalogueQuery);
    void queryClient.prefetchQuery(doctorsQuery);
  }, [queryClient, id]);
  const read = { queryKey: [queryKeys.visitsRetrieve, id], queryFn: () => commands.visitsRetrieve(id ?? ""), enabled: Boolean(id) };
  const refetchOnMount = useStartReads([read]);
  const visit = useQuery({ ...read, refetchOnMount });
  const shown = visit.data && visit.data.id === id ? visit.data : undefined;
  return <PageLayout>{shown ? <VisitScreen key={shown.id} visit={shown} /> : "Loading..."}</PageLayout>;
}
