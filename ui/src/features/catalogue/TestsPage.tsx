import { Button, Group, Paper, Space, Text } from "@mantine/core";
import { useDebouncedCallback } from "@mantine/hooks";
import { IconCheck, IconPlus, IconTestPipe } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { useCallback, useState } from "react";
import { Link, useNavigate } from "react-router";

import { commands } from "@/api/commands";
import type { TestList } from "@/bindings";
import { formatNumber } from "@/components/format/number";
import { PageLayout } from "@/components/layout/PageLayout";
import { PagedTable } from "@/components/PagedTable";
import { SearchInput } from "@/components/SearchInput";
import { StatisticsPanel } from "@/components/StatisticsPanel";
import { StatList } from "@/components/StatList";
import { useTranslator } from "@/i18n/I18nProvider";
import { queryKeys } from "@/state/queryClient";
import { useStartReads } from "@/state/startReads";
import { MostCommonChart } from "./MostCommonChart";

// Most used first; the order never changes.
const sortBy = "visits_count DESC";

// The test catalogue: its statistics, and the tests page by page with a search.
export function TestsPage() {
  const translate = useTranslator();
  const navigate = useNavigate();
  // What the field holds, and what the list is asked for: the text once typing has rested for
  // 250 ms, with its page. A new settled text starts at page 1 in the same step, so that it is
  // asked for once (not first the old text's page 1, drawn meanwhile).
  const [search, setSearch] = useState("");
  const [{ page, settledSearch }, setListState] = useState({ page: 1, settledSearch: "" });
  const settle = useDebouncedCallback((text: string) => {
    setListState((current) => (current.settledSearch === text ? current : { page: 1, settledSearch: text }));
  }, 250);
  const setPage = useCallback((next: number) => setListState((current) => ({ ...current, page: next })), []);

  const statisticsRead = { queryKey: [queryKeys.testsStatistics], queryFn: () => commands.testsStatistics() };
  const listRead = {
    queryKey: [queryKeys.testsList, page, settledSearch, sortBy],
    queryFn: () => commands.testsList(page, settledSearch, sortBy),
  };
  const refetchOnMount = useStartReads([statisticsRead, listRead]);
  const statistics = useQuery({ ...statisticsRead, refetchOnMount });
  const list = useQuery({ ...listRead, refetchOnMount });

  const mostCommon = statistics.data?.mostCommon;

  return (
    <PageLayout>
      <div data-screen="tests">
        <StatisticsPanel
          chart={
            mostCommon === undefined ? null : mostCommon.length === 0 ? (
              <Text c="gray" ta="center">
                {translate("statWillAppearWhenYouHaveData")}
              </Text>
            ) : (
              <MostCommonChart title={translate("mostCommonTests")} entries={mostCommon} />
            )
          }
          stats={
            <StatList
              items={[
                { icon: <IconTestPipe size={50} />, label: translate("tests"), number: statistics.data?.testsCount ?? 0 },
                { icon: <IconCheck size={50} />, label: translate("usedTests"), number: statistics.data?.usedTestsCount ?? 0 },
              ]}
            />
          }
        />
        <Space h="md" />
        <Paper withBorder p="sm">
          <Group justify="space-between">
            <SearchInput
              value={search}
              placeholder={translate("searchTests")}
              onChange={(text) => {
                setSearch(text);
                settle(text);
              }}
            />
            <Button component={Link} to="/tests/add" leftSection={<IconPlus size={18} />}>
              {translate("add")}
            </Button>
          </Group>
          <Space h="md" />
          <PagedTable<TestList>
            page={page}
            onPageChange={setPage}
            totalRecords={list.data?.totalItems ?? 0}
            records={list.data?.data ?? []}
            idAccessor="id"
            highlightOnHover
            onRowClick={(test) => void navigate(`/tests/edit/${test.id}`)}
            columns={[
              { accessor: "name", title: translate("name"), width: "40%" },
              { accessor: "price", title: translate("price"), width: "20%", render: (test) => formatNumber(test.price) },
              { accessor: "parametersCount", title: translate("parameters"), width: "20%", render: (test) => formatNumber(test.parametersCount) },
              { accessor: "visitsCount", title: translate("visits"), width: "20%", render: (test) => formatNumber(test.visitsCount) },
            ]}
          />
        </Paper>
      </div>
    </PageLayout>
  );
}
