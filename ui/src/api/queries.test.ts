import { hashKey, QueryClient, type QueryKey } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";
import { createQueryClient } from "@/state/queryClient";
import { startReads } from "@/state/startReads";

import {
  allTestsQuery,
  doctorConnectionsQuery,
  doctorsListQuery,
  durationFinanceQuery,
  financeCardsQuery,
  financeTableQuery,
  patientQuery,
  patientsListQuery,
  patientsSearchQuery,
  patientsStatisticsQuery,
  patientVisitsQuery,
  profileQuery,
  testQuery,
  testsListQuery,
  testsStatisticsQuery,
  versionQuery,
  visitQuery,
  visitsListQuery,
  visitsStatisticsQuery,
} from "./queries";

const days = { from: "2026-03-10T00:00:00+00:00", to: "2026-03-10T23:59:59+00:00" };
const otherDays = { from: "2026-03-09T00:00:00+00:00", to: "2026-03-10T23:59:59+00:00" };
const openVisits = { status: "Checking", search: "", sortBy: "datetime", duration: null };
const closedVisits = (search: string, duration = days) => ({
  status: "Done",
  search,
  sortBy: "datetime ASC",
  duration,
});
const weeks = [{ key: "week", duration: days, comparedTo: days }];

// What a read sends: each factory asks its command with its own arguments, each in its place
// (two texts swapped would still build).
describe("the factories' reads", () => {
  let host: FakeTransport;
  beforeEach(() => {
    host = installFakeTransport();
  });
  afterEach(() => setTransport(null));

  it.each([
    {
      read: patientsListQuery("ali", "name ASC", 2),
      command: "patients_list",
      args: { search: "ali", sortBy: "name ASC", page: 2 },
    },
    {
      read: patientsSearchQuery("ali"),
      command: "patients_list",
      args: { search: "ali", sortBy: "name ASC", page: 1 },
    },
    { read: patientQuery("p1"), command: "patients_retrieve", args: { id: "p1" } },
    {
      read: patientVisitsQuery("p1"),
      command: "visits_patients_visits",
      args: { patientId: "p1" },
    },
    {
      read: testsListQuery(3, "iron", "visits_count DESC"),
      command: "tests_list",
      args: { page: 3, search: "iron", sortBy: "visits_count DESC" },
    },
    { read: testQuery("t1"), command: "tests_retrieve", args: { id: "t1" } },
    {
      read: visitsListQuery(2, closedVisits("ali")),
      command: "visits_list",
      args: { page: 2, filter: closedVisits("ali") },
    },
    { read: visitQuery("v1"), command: "visits_retrieve", args: { id: "v1" } },
    {
      read: durationFinanceQuery(days),
      command: "visits_finance_query",
      args: { queries: [{ key: "duration", duration: days, comparedTo: days }] },
    },
    {
      read: financeTableQuery("weeks", 1000, 2, weeks),
      command: "visits_finance_query",
      args: { queries: weeks },
    },
  ])("$read.queryKey.0 asks $command", async ({ read, command, args }) => {
    host.answer(command, null);
    const client = createQueryClient(vi.fn());
    startReads(client, [read]);
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    expect(host.calls).toEqual([{ name: command, args }]);
  });
});

const hash = (read: { queryKey: QueryKey }) => hashKey(read.queryKey);

describe("the factories' keys", () => {
  // Two reads of one thing share a cache entry (one answer for both screens); reads of
  // different things never do, or one would show the other's answer.
  it.each([
    {
      name: "one patient, page and form",
      a: patientQuery("p1"),
      b: patientQuery("p1"),
      same: true,
    },
    { name: "one visit, page and printout", a: visitQuery("v1"), b: visitQuery("v1"), same: true },
    {
      name: "the doctors, settings and visit",
      a: doctorsListQuery(),
      b: doctorsListQuery(),
      same: true,
    },
    { name: "two patients", a: patientQuery("p1"), b: patientQuery("p2"), same: false },
    {
      name: "a patient and the patient's visits",
      a: patientQuery("p1"),
      b: patientVisitsQuery("p1"),
      same: false,
    },
    {
      name: "the palette and the register",
      a: patientsSearchQuery("ali"),
      b: patientsListQuery("ali", "name ASC", 1),
      same: false,
    },
    {
      name: "the register's search",
      a: patientsListQuery("ali", "name ASC", 1),
      b: patientsListQuery("al", "name ASC", 1),
      same: false,
    },
    {
      name: "the register's order",
      a: patientsListQuery("", "name ASC", 1),
      b: patientsListQuery("", "name DESC", 1),
      same: false,
    },
    {
      name: "the register's page",
      a: patientsListQuery("", "name ASC", 1),
      b: patientsListQuery("", "name ASC", 2),
      same: false,
    },
    {
      name: "the catalogue's search",
      a: testsListQuery(1, "iron", "visits_count DESC"),
      b: testsListQuery(1, "", "visits_count DESC"),
      same: false,
    },
    {
      name: "the catalogue's order",
      a: testsListQuery(1, "", "visits_count DESC"),
      b: testsListQuery(1, "", "name ASC"),
      same: false,
    },
    {
      name: "the catalogue's page",
      a: testsListQuery(1, "", "visits_count DESC"),
      b: testsListQuery(2, "", "visits_count DESC"),
      same: false,
    },
    {
      name: "the catalogue's page and all of it",
      a: testsListQuery(1, "", ""),
      b: allTestsQuery(),
      same: false,
    },
    {
      name: "open and closed visits",
      a: visitsListQuery(1, openVisits),
      b: visitsListQuery(1, closedVisits("")),
      same: false,
    },
    {
      name: "closed visits' search",
      a: visitsListQuery(1, closedVisits("ali")),
      b: visitsListQuery(1, closedVisits("")),
      same: false,
    },
    {
      name: "closed visits' days",
      a: visitsListQuery(1, closedVisits("")),
      b: visitsListQuery(1, closedVisits("", otherDays)),
      same: false,
    },
    {
      name: "visits' page",
      a: visitsListQuery(1, openVisits),
      b: visitsListQuery(2, openVisits),
      same: false,
    },
    {
      name: "the days' income",
      a: durationFinanceQuery(days),
      b: durationFinanceQuery(otherDays),
      same: false,
    },
    {
      name: "the finance cards of two showings",
      a: financeCardsQuery(1000, weeks),
      b: financeCardsQuery(1001, weeks),
      same: false,
    },
    {
      name: "two units' tables",
      a: financeTableQuery("weeks", 1000, 1, weeks),
      b: financeTableQuery("months", 1000, 1, weeks),
      same: false,
    },
    {
      name: "a table's pages",
      a: financeTableQuery("weeks", 1000, 1, weeks),
      b: financeTableQuery("weeks", 1000, 2, weeks),
      same: false,
    },
  ])("$name: one key $same", ({ a, b, same }) => {
    expect(hash(a) === hash(b)).toBe(same);
  });

  // An invalidation by a family's `all` reaches every read of the family and nothing else.
  const every = [
    patientsStatisticsQuery(),
    patientsListQuery("", "name ASC", 1),
    patientsListQuery("ali", "name ASC", 3),
    patientsSearchQuery("ali"),
    patientQuery("p1"),
    patientVisitsQuery("p1"),
    visitsListQuery(1, openVisits),
    visitsListQuery(2, closedVisits("ali")),
    visitsStatisticsQuery(),
    visitQuery("v1"),
    visitQuery("v2"),
    durationFinanceQuery(days),
    financeCardsQuery(1000, weeks),
    financeTableQuery("years", 1000, 1, weeks),
    testsStatisticsQuery(),
    testsListQuery(1, "", "visits_count DESC"),
    testsListQuery(2, "iron", "visits_count DESC"),
    allTestsQuery(),
    testQuery("t1"),
    doctorsListQuery(),
    doctorConnectionsQuery("token"),
    versionQuery(),
  ];
  it.each([
    {
      family: "patientsListQuery",
      all: patientsListQuery.all,
      reaches: [patientsListQuery("", "name ASC", 1), patientsListQuery("ali", "name ASC", 3)],
    },
    {
      family: "visitsListQuery",
      all: visitsListQuery.all,
      reaches: [visitsListQuery(1, openVisits), visitsListQuery(2, closedVisits("ali"))],
    },
    { family: "visitQuery", all: visitQuery.all, reaches: [visitQuery("v1"), visitQuery("v2")] },
    {
      family: "testsListQuery",
      all: testsListQuery.all,
      reaches: [
        testsListQuery(1, "", "visits_count DESC"),
        testsListQuery(2, "iron", "visits_count DESC"),
      ],
    },
  ])("the `all` of $family reaches its reads only", ({ all, reaches }) => {
    const client = new QueryClient();
    for (const read of every) client.setQueryData(read.queryKey, null);
    const reached = client
      .getQueryCache()
      .findAll({ queryKey: all })
      .map((query) => query.queryHash);
    expect(reached.sort()).toEqual(reaches.map(hash).sort());
  });
});

describe("the factories' failures", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // A quiet read's failure is not reported (the screen shows it another way); any other read's
  // is, once its retries are over.
  it.each([
    { read: versionQuery(), reported: false },
    { read: patientsSearchQuery("ali"), reported: false },
    { read: doctorConnectionsQuery("token"), reported: false },
    { read: profileQuery("token"), reported: false },
    { read: patientVisitsQuery("p1"), reported: false },
    { read: patientQuery("p1"), reported: true },
    { read: patientsListQuery("", "name ASC", 1), reported: true },
    { read: visitQuery("v1"), reported: true },
  ])("of $read.queryKey.0 reported: $reported", async ({ read, reported }) => {
    const report = vi.fn();
    const client = createQueryClient(report);
    startReads(client, [{ ...read, queryFn: () => Promise.reject("no") }]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(client.getQueryState(read.queryKey)?.status).toBe("error");
    expect(report).toHaveBeenCalledTimes(reported ? 1 : 0);
  });
});
