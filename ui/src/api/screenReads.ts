// How a screen reads what the factories of `./queries` describe, beyond a bare `useQuery`: its
// reads started ahead of its queries, and reads a user's action starts before the screen is
// drawn again. The start-read machinery (`@/state/startReads`) stays behind these two hooks.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useState } from "react";

import {
  freshSince,
  type Read,
  type RefetchOnMount,
  startReads,
  useStartReads,
} from "@/state/startReads";

// A screen's query with the read-ahead's answer to whether it reads again when it mounts.
export type ReadAhead = <Q extends Read>(query: Q) => Q & { refetchOnMount: RefetchOnMount };

// A screen's queries ask for their data once the screen has been committed, and the first
// drawing of a screen takes longer than most reads: this starts `queries` when the screen is
// first drawn (those the cache holds nothing for), and answers the function through which the
// screen, or its parts, then read them, `useQuery(ahead(patientQuery(id)))`, so that an answer
// that came before they mounted is not asked for a second time. Later changes of the queries'
// keys read as queries do. The function stays the same for the screen's life: parts drawn
// again only when their inputs change can take it.
export function useReadAhead(queries: readonly Read[]): ReadAhead {
  const refetchOnMount = useStartReads(queries);
  return useCallback(
    <Q extends Read>(query: Q) => ({ ...query, refetchOnMount }),
    [refetchOnMount],
  );
}

export type ActionReads = {
  // Starts `queries` now, in the user's action (those the cache holds nothing for); what is
  // read from now on is fresh for the queries passed through `fresh`.
  start: (queries: readonly Read[]) => void;
  // Ends that freshness: the screen's queries go stale at once again, as by default.
  forget: () => void;
  // A screen's query with that freshness as its `staleTime`. The freshness only keeps the
  // queries from asking again for what the action has just read: the window shown again reads
  // them anew all the same.
  fresh: <Q extends Read>(
    query: Q,
  ) => Q & {
    staleTime: (query: { state: { dataUpdatedAt: number } }) => number;
    refetchOnWindowFocus: "always";
  };
};

// Reads a user's action starts before the screen is drawn again with the queries that take
// their answers (the visits page's picked days): once those queries move to the new keys they
// do not ask again for what the action has just read. Until `start`, and after `forget`, the
// queries read as queries do.
export function useActionReads(): ActionReads {
  const client = useQueryClient();
  const [startedAt, setStartedAt] = useState(0);
  const start = useCallback(
    (queries: readonly Read[]) => {
      const at = Date.now();
      startReads(client, queries);
      setStartedAt(at);
    },
    [client],
  );
  const forget = useCallback(() => setStartedAt(0), []);
  const staleTime = freshSince(startedAt);
  return {
    start,
    forget,
    fresh: (query) => ({ ...query, staleTime, refetchOnWindowFocus: "always" }),
  };
}
