import { Button, Group, Paper, Space, Text } from "@mantine/core";
import { IconCheck, IconPlus, IconTestPipe } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { Link, useNavigate } from "react-router";

import { testsListQuery, testsStatisticsQuery } from "@/api/queries";
import { useReadAhead } from "@/api/screenReads";
import type { TestList } from "@/bindings";
import { formatNumber } from "@/components/format/number";
import { PageLayout } from "@/components/layout/PageLayout";
import { PagedTable } from "@/components/PagedTable";
import { SearchInput } from "@/components/SearchInput";
import { StatisticsPanel } from "@/components/StatisticsPanel";
import { StatList } from "@/components/StatList";
import { useTranslator } from "@/i18n/I18nProvider";
import { usePagedSearch } from "@/state/pagedSearch";

import { MostCommonChart } from "./MostCommonChart";

// Most used first; the order never changes.
const sortBy = "visits_count DESC";

// The test catalogue: its statistics, and the tests page by page with a search.
export function TestsPage() {
  const translate = useTranslator();
  const navigate = useNavigate();
  // The list is asked for once the typing has rested for 250 ms.
  const paged = usePagedSearch({ settleMs: 250 });
  const listQuery = testsListQuery(paged.page, paged.search, sortBy);
  const statisticsQuery = testsStatisticsQuery();
  const ahead = useReadAhead([statisticsQuery, listQuery]);
  const statistics = useQuery(ahead(statisticsQuery));
  const list = useQuery(ahead(listQuery));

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
                {
                  icon: <IconTestPipe size={50} />,
                  label: translate("tests"),
                  number: statistics.data?.testsCount ?? 0,
                },
                {
                  icon: <IconCheck size={50} />,
                  label: translate("usedTests"),
                  number: statistics.data?.usedTestsCount ?? 0,
                },
              ]}
            />
          }
        />
        <Space h="md" />
        <Paper withBorder p="sm">
          <Group justify="space-between">
            <SearchInput
              value={paged.text}
              placeholder={translate("searchTests")}
              onChange={paged.changeText}
            />
            <Button component={Link} to="/tests/add" leftSection={<IconPlus size={18} />}>
              {translate("add")}
            </Button>
          </Group>
          <Space h="md" />
          <PagedTable<TestList>
            page={paged.page}
            onPageChange={paged.setPage}
            totalRecords={list.data?.totalItems ?? 0}
            records={list.data?.data ?? []}
            idAccessor="id"
            highlightOnHover
            onRowClick={(test) => void navigate(`/tests/edit/${test.id}`)}
            columns={[
              { accessor: "name", title: translate("name"), width: "40%" },
              {
                accessor: "price",
                title: translate("price"),
                width: "20%",
                render: (test) => formatNumber(test.price),
              },
              {
                accessor: "parametersCount",
                title: translate("parameters"),
                width: "20%",
                render: (test) => formatNumber(test.parametersCount),
              },
              {
                accessor: "visitsCount",
                title: translate("visits"),
                width: "20%",
                render: (test) => formatNumber(test.visitsCount),
              },
            ]}
          />
        </Paper>
      </div>
    </PageLayout>
  );
}
