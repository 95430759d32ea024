import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { describe, expect, it, vi } from "vitest";

import { freshSince, readSince, startReads } from "./startReads";

function client(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: 2, retryDelay: 0 } } });
}

describe("startReads", () => {
  it.each([
    { name: "nothing cached", enabled: undefined, cached: false, calls: 1 },
    { name: "disabled", enabled: false, cached: false, calls: 0 },
    { name: "already cached", enabled: undefined, cached: true, calls: 0 },
  ])("reads once when $name", async ({ enabled, cached, calls }) => {
    const queries = client();
    if (cached) queries.setQueryData(["list", 1], ["kept"]);
    const queryFn = vi.fn(() => Promise.resolve(["read"]));
    startReads(queries, [{ queryKey: ["list", 1], queryFn, enabled }]);
    startReads(queries, [{ queryKey: ["list", 1], queryFn, enabled }]);
    await vi.waitFor(() => expect(queries.isFetching()).toBe(0));
    expect(queryFn).toHaveBeenCalledTimes(calls);
    expect(queries.getQueryData(["list", 1])).toEqual(
      calls === 0 ? (cached ? ["kept"] : undefined) : ["read"],
    );
  });

  it("retries as the cache's queries do and swallows the final failure", async () => {
    const queries = client();
    const queryFn = vi.fn(() => Promise.reject(new Error("refused")));
    startReads(queries, [{ queryKey: ["broken"], queryFn }]);
    await vi.waitFor(() => expect(queries.getQueryState(["broken"])?.status).toBe("error"));
    expect(queryFn).toHaveBeenCalledTimes(3);
  });
});

describe("readSince", () => {
  // An observer mounting after the read it would have made has answered, or before it has.
  it.each([
    {
      name: "data read since the screen began: not again",
      cachedBefore: false,
      answered: true,
      calls: 1,
    },
    { name: "a read still under way: joined", cachedBefore: false, answered: false, calls: 1 },
    {
      name: "data older than the screen: read again",
      cachedBefore: true,
      answered: true,
      calls: 2,
    },
  ])("$name", async ({ cachedBefore, answered, calls }) => {
    const queries = client();
    const queryFn = vi.fn(() => Promise.resolve(["read"]));
    if (cachedBefore) {
      await queries.query({ queryKey: ["list"], queryFn });
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    const since = Date.now();
    if (!cachedBefore) startReads(queries, [{ queryKey: ["list"], queryFn }]);
    if (answered) await vi.waitFor(() => expect(queries.isFetching()).toBe(0));
    const observer = new QueryObserver(queries, {
      queryKey: ["list"],
      queryFn,
      refetchOnMount: readSince(since),
    });
    const unsubscribe = observer.subscribe(() => undefined);
    await vi.waitFor(() => expect(queries.isFetching()).toBe(0));
    unsubscribe();
    expect(queryFn).toHaveBeenCalledTimes(calls);
  });
});

describe("freshSince", () => {
  it.each([
    { name: "read at the time given", since: 1000, updatedAt: 1000, staleTime: Infinity },
    { name: "read after it", since: 1000, updatedAt: 1500, staleTime: Infinity },
    { name: "read before it", since: 1000, updatedAt: 999, staleTime: 0 },
    { name: "no time given", since: 0, updatedAt: 1500, staleTime: 0 },
  ])("data $name: stale after $staleTime ms", ({ since, updatedAt, staleTime }) => {
    expect(freshSince(since)({ state: { dataUpdatedAt: updatedAt } })).toBe(staleTime);
  });
});
