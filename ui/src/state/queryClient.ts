// The document's server-state cache: its defaults and the names its keys begin with.
import { MutationCache, QueryCache, QueryClient } from "@tanstack/react-query";

declare module "@tanstack/react-query" {
  interface Register {
    // `silent`: a failure of this query is not reported (the footer's version text, whose
    // failure the footer shows as a bare "v").
    queryMeta: { silent?: boolean };
    // `silent`: a failure of this mutation is not reported.
    mutationMeta: { silent?: boolean };
  }
}

// A key is a list: one of these names followed by what the query depends on. The factories of
// `@/api/queries` make them.
export const queryKeys = {
  version: "version",
  visitsList: "visitsList",
  visitsStatistics: "visitsStatistics",
  visitsFinanceQuery: "visitsFinanceQuery",
  visitsFinanceStatsYears: "visitsFinanceStatsYears",
  visitsFinanceStatsMonths: "visitsFinanceStatsMonths",
  visitsFinanceStatsWeeks: "visitsFinanceStatsWeeks",
  visitsRetrieve: "visitsRetrieve",
  testsListAll: "testsListAll",
  doctorsList: "doctorsList",
  doctorOruConnections: "/doctor-oru-connections",
  accountsProfile: "/accounts/profile",
  patientsList: "patientsList",
  patientsStatistics: "patientsStatistics",
  patientsRetrieve: "patientsRetrieve",
  visitsPatientsVisits: "visitsPatientsVisits",
  patientsSearch: "patientsSearch",
  testsList: "testsList",
  testsStatistics: "testsStatistics",
  testsRetrieve: "testsRetrieve",
  getPrintPaperSettings: "getPrintPaperSettings",
} as const;

export const retryDelay = (failuresBefore: number): number =>
  Math.min(1000 * 2 ** failuresBefore, 30_000);

// `onQueryError` runs once a query has failed for good (after its retries), so that a screen
// whose data cannot be read says so instead of waiting for ever. `onMutationError` runs when a
// write is refused and its screen has no failure handler of its own, so that a refused save
// does not pass for a done one.
export function createQueryClient(
  onQueryError: (error: unknown) => void,
  onMutationError: (error: unknown) => void = () => undefined,
): QueryClient {
  return new QueryClient({
    queryCache: new QueryCache({
      onError: (error, query) => {
        if (!query.meta?.silent) onQueryError(error);
      },
    }),
    mutationCache: new MutationCache({
      onError: (error, _variables, _context, mutation) => {
        if (!mutation.meta?.silent && !mutation.options.onError) onMutationError(error);
      },
    }),
    defaultOptions: {
      queries: {
        networkMode: "always",
        staleTime: 0,
        gcTime: 5 * 60 * 1000,
        retry: 3,
        retryDelay,
        refetchOnMount: true,
        refetchOnWindowFocus: true,
        refetchOnReconnect: false,
      },
      mutations: {
        networkMode: "always",
        retry: 0,
      },
    },
  });
}
