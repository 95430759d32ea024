// The interface's reads: one query-option factory per read of a command (and of the platform),
// each owning its key, its fetcher and what the read needs beyond the cache's defaults. Screens
// read through these and nothing else, so two screens that show the same thing share one key,
// one cache entry and one answer.
//
// A key is the family's name (`queryKeys`) followed by what the answer depends on: for most
// reads the command's arguments in the command's order. A factory whose reads take arguments
// has `all`, the key every one of its reads begins with, for invalidating them together.
import { queryOptions } from "@tanstack/react-query";
import type { useStore } from "jotai";

import type { Duration, FinanceQuery, PrintPaperSettings, VisitsFilter } from "@/bindings";
import { appVersion } from "@/platform";
import { printPaperSettingsAtom } from "@/state/atoms";
import { queryKeys } from "@/state/queryClient";

import { commands } from "./commands";
import { getDoctorConnections, getProfile } from "./onlinePlatform";
import { readProfile } from "./profile";

// Patients.

export function patientsStatisticsQuery() {
  return queryOptions({
    queryKey: [queryKeys.patientsStatistics],
    queryFn: () => commands.patientsStatistics(),
  });
}

export function patientsListQuery(search: string, sortBy: string, page: number) {
  return queryOptions({
    queryKey: [queryKeys.patientsList, search, sortBy, page],
    queryFn: () => commands.patientsList(search, sortBy, page),
  });
}
patientsListQuery.all = [queryKeys.patientsList] as const;

// The open-visit palette's search: the same command as the register's list, by name, first
// page only, in a family of its own, so that the register's invalidations leave it alone. Its
// failures stay quiet: the palette keeps what it shows.
export function patientsSearchQuery(text: string) {
  return queryOptions({
    queryKey: [queryKeys.patientsSearch, text],
    queryFn: () => commands.patientsList(text, "name ASC", 1),
    meta: { silent: true },
  });
}

// One patient, for the patient page and the patient form. No id, no read.
export function patientQuery(id: string) {
  return queryOptions({
    queryKey: [queryKeys.patientsRetrieve, id],
    queryFn: () => commands.patientsRetrieve(id),
    enabled: id !== "",
  });
}

// A patient's visits with their results. Their failure is not reported: the page shows the
// patient without a history.
export function patientVisitsQuery(patientId: string) {
  return queryOptions({
    queryKey: [queryKeys.visitsPatientsVisits, patientId],
    queryFn: () => commands.visitsPatientsVisits(patientId),
    enabled: patientId !== "",
    meta: { silent: true },
  });
}

// Visits.

export function visitsListQuery(page: number, filter: VisitsFilter) {
  return queryOptions({
    queryKey: [queryKeys.visitsList, page, filter],
    queryFn: () => commands.visitsList(page, filter),
  });
}
visitsListQuery.all = [queryKeys.visitsList] as const;

export function visitsStatisticsQuery() {
  return queryOptions({
    queryKey: [queryKeys.visitsStatistics],
    queryFn: () => commands.visitsStatistics(),
  });
}

// One visit with its tests and results, for the visit page and its printout. No id, no read.
export function visitQuery(id: string) {
  return queryOptions({
    queryKey: [queryKeys.visitsRetrieve, id],
    queryFn: () => commands.visitsRetrieve(id),
    enabled: id !== "",
  });
}
visitQuery.all = [queryKeys.visitsRetrieve] as const;

// The income and counts of the closed visits within `duration`.
export function durationFinanceQuery(duration: Duration) {
  return queryOptions({
    queryKey: [queryKeys.visitsFinanceQuery, duration],
    queryFn: () =>
      commands.visitsFinanceQuery([{ key: "duration", duration, comparedTo: duration }]),
  });
}

// The finance page's figures are computed from the moment the page was shown (`at`, in ms),
// and so are `queries`: the key names that moment instead of the periods.
export function financeCardsQuery(at: number, queries: FinanceQuery[]) {
  return queryOptions({
    queryKey: [queryKeys.visitsFinanceQuery, at],
    queryFn: () => commands.visitsFinanceQuery(queries),
  });
}

const financeUnitKeys = {
  years: queryKeys.visitsFinanceStatsYears,
  months: queryKeys.visitsFinanceStatsMonths,
  weeks: queryKeys.visitsFinanceStatsWeeks,
} as const;

// One page of a unit's table, `queries` being that page's periods from the moment `at`. A page
// without periods asks nothing.
export function financeTableQuery(
  unit: keyof typeof financeUnitKeys,
  at: number,
  page: number,
  queries: FinanceQuery[],
) {
  return queryOptions({
    queryKey: [financeUnitKeys[unit], at, page],
    queryFn: () => commands.visitsFinanceQuery(queries),
    enabled: queries.length > 0,
  });
}

// The test catalogue.

export function testsStatisticsQuery() {
  return queryOptions({
    queryKey: [queryKeys.testsStatistics],
    queryFn: () => commands.testsStatistics(),
  });
}

export function testsListQuery(page: number, search: string, sortBy: string) {
  return queryOptions({
    queryKey: [queryKeys.testsList, page, search, sortBy],
    queryFn: () => commands.testsList(page, search, sortBy),
  });
}
testsListQuery.all = [queryKeys.testsList] as const;

// Every test of the catalogue, for the visit screen's picker.
export function allTestsQuery() {
  return queryOptions({
    queryKey: [queryKeys.testsListAll],
    queryFn: () => commands.testsListAll(),
  });
}

// A stored test, for its form. Dropped from the cache once its form is gone: every opening of
// the form reads it anew.
export function testQuery(id: string) {
  return queryOptions({
    queryKey: [queryKeys.testsRetrieve, id],
    queryFn: () => commands.testsRetrieve(id),
    gcTime: 0,
  });
}

// Doctors.

export function doctorsListQuery() {
  return queryOptions({ queryKey: [queryKeys.doctorsList], queryFn: () => commands.doctorsList() });
}

// The platform's connections of doctors: asked once, not again when it fails, and its failure
// is quiet. The token is not part of the key: a new token means a new document.
export function doctorConnectionsQuery(token: string) {
  return queryOptions({
    queryKey: [queryKeys.doctorOruConnections],
    queryFn: () => getDoctorConnections(token),
    retry: false,
    meta: { silent: true },
  });
}

// The user's account on the platform, as the account panel shows it. Its failure is quiet (the
// panel keeps its skeletons); the token is not part of the key, as for the connections above.
export function profileQuery(token: string) {
  return queryOptions({
    queryKey: [queryKeys.accountsProfile],
    queryFn: async () => readProfile(await getProfile(token)),
    meta: { silent: true },
  });
}

// The application.

// The program's version, for the footer; a failure shows a bare "v".
export function versionQuery() {
  return queryOptions({
    queryKey: [queryKeys.version],
    queryFn: () => appVersion(),
    meta: { silent: true },
  });
}

type Store = ReturnType<typeof useStore>;

// The stored print settings, kept in `printPaperSettingsAtom`: the start-up has read them into
// the atom, so the query starts from there and never reads on its own; invalidating it (after a
// save or a template upload) reads them again into the atom.
export function printPaperSettingsQuery(store: Store) {
  return queryOptions<PrintPaperSettings>({
    queryKey: [queryKeys.getPrintPaperSettings],
    queryFn: async () => {
      const settings = await commands.getPrintPaperSettings();
      store.set(printPaperSettingsAtom, settings);
      return settings;
    },
    initialData: () => store.get(printPaperSettingsAtom),
    staleTime: Infinity,
  });
}
printPaperSettingsQuery.all = [queryKeys.getPrintPaperSettings] as const;
