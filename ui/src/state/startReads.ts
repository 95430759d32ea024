import {
  type FetchQueryOptions,
  type QueryClient,
  type QueryKey,
  useQueryClient,
} from "@tanstack/react-query";
import { useState } from "react";

// A query's options as the factories of `@/api/queries` make them: its own fetcher, and
// whatever else it sets (retries, `gcTime`, `meta`), which its read here uses as its queries do.
export type Read = {
  queryKey: QueryKey;
  queryFn?: unknown;
  enabled?: boolean | ((query: never) => boolean);
};

// Whether a query's observer reads it again when it mounts (any query: only the time of its
// data is looked at).
export type RefetchOnMount = (query: { state: { dataUpdatedAt: number } }) => boolean;

// Starts each read the cache holds nothing for (no data, no read under way, no failure) and
// that is enabled (a read enabled only by a function of its query is left to its query). The
// cache's own defaults apply, retries included; a failure is reported by the cache as for any
// query and is not thrown here.
export function startReads(client: QueryClient, reads: readonly Read[]): void {
  for (const read of reads) {
    const enabled = read.enabled === undefined || read.enabled === true;
    if (!enabled || client.getQueryState(read.queryKey) !== undefined) continue;
    client.query(read as FetchQueryOptions).catch(() => undefined);
  }
}

// A data read since `since` is not read again by an observer mounted after it arrived; older
// data is, as the cache does by default.
export function readSince(since: number): RefetchOnMount {
  return (query) => query.state.dataUpdatedAt < since;
}

// The `staleTime` of queries whose reads were started at `since`: what has been read since
// then is fresh until it is invalidated, anything older is stale at once, as by default. With
// no such time (0), everything is stale at once.
export function freshSince(since: number): (query: { state: { dataUpdatedAt: number } }) => number {
  return (query) => (since > 0 && query.state.dataUpdatedAt >= since ? Infinity : 0);
}

// A screen's queries ask for their data once the screen has been committed, and the first
// drawing of a screen takes longer than most reads: the screen starts them when it is first
// drawn, and its queries take the answers already on their way. What this answers is the
// queries' `refetchOnMount`, so that an answer that came before they mounted is not asked for
// a second time. Later changes of the queries' keys read as queries do.
export function useStartReads(reads: readonly Read[]): RefetchOnMount {
  const client = useQueryClient();
  const [refetchOnMount] = useState(() => {
    const since = Date.now();
    startReads(client, reads);
    return readSince(since);
  });
  return refetchOnMount;
}
