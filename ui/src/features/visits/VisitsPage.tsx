import { BarChart } from "@mantine/charts";
import { Badge, Box, Group, Indicator, Paper, Space, Title } from "@mantine/core";
import { DatePicker } from "@mantine/dates";
import { IconCash, IconVaccine } from "@tabler/icons-react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import dayjs from "dayjs";
import { memo, useCallback, useMemo, useRef, useState } from "react";

import { commands } from "@/api/commands";
import type { Visit } from "@/bindings";
import { AfterPaint } from "@/components/AfterPaint";
import { ageText } from "@/components/format/age";
import { formatNumber } from "@/components/format/number";
import { GenderIcon } from "@/components/GenderMark";
import { PageLayout } from "@/components/layout/PageLayout";
import { PagedTable } from "@/components/PagedTable";
import { PatientNameLink } from "@/components/PatientNameLink";
import { SearchInput } from "@/components/SearchInput";
import { useTranslator } from "@/i18n/I18nProvider";
import { queryKeys } from "@/state/queryClient";
import { freshSince, startReads } from "@/state/startReads";
import { weekdayLabel } from "./chartLabels";
import { localToday, rangeBounds, type DayRange } from "./range";

type VisitRow = Visit<string[]>;
type Bounds = ReturnType<typeof rangeBounds>;

const listRead = (bounds: Bounds, page: number, search: string) => ({
  queryKey: [queryKeys.visitsList, bounds, page, search],
  queryFn: () => commands.visitsList(page, { search, status: "Done", sortBy: "datetime ASC", duration: bounds }),
});
const financeRead = (bounds: Bounds) => ({
  queryKey: [queryKeys.visitsFinanceQuery, bounds],
  queryFn: () => commands.visitsFinanceQuery([{ key: "duration", duration: bounds, comparedTo: bounds }]),
});

// The register of closed visits: the last seven days' counts beside a calendar of days, then
// the closed visits of the picked days, oldest first, with their income and number. It only
// reads.
export function VisitsPage() {
  const translate = useTranslator();
  const [today] = useState(localToday);
  const [range, setRange] = useState<DayRange>([today, today]);
  const [page, setPage] = useState(1);
  const [search, setSearch] = useState("");
  // The search as the handlers last set it, for the reads a new range starts.
  const searchSet = useRef("");
  // When the days were last picked, until the page or the search changes: what has been read
  // since is not read again when the queries move to the new days.
  const [pickedAt, setPickedAt] = useState(0);
  const queryClient = useQueryClient();
  const bounds = rangeBounds(range, today);
  // The freshness only keeps the queries from asking again for what the click has just read:
  // the window shown again reads the list and the badges anew, picked days or not.
  const staleTime = freshSince(pickedAt);
  const refetchOnWindowFocus = "always";

  const list = useQuery({ ...listRead(bounds, page, search), staleTime, refetchOnWindowFocus });
  const finance = useQuery({ ...financeRead(bounds), staleTime, refetchOnWindowFocus });
  const totals = finance.data?.[0];

  // A new search, and a new range (half-picked ones included), start at the first page.
  const changeSearch = (text: string) => {
    searchSet.current = text;
    setPickedAt(0);
    setSearch(text);
    setPage(1);
  };
  const changePage = (next: number) => {
    setPickedAt(0);
    setPage(next);
  };
  // The new days' reads start with the click, not once the calendar has been drawn again.
  const changeRange = useCallback(
    (picked: DayRange) => {
      const at = Date.now();
      const next = rangeBounds(picked, today);
      startReads(queryClient, [listRead(next, 1, searchSet.current), financeRead(next)]);
      setPickedAt(at);
      setRange(picked);
      setPage(1);
    },
    [queryClient, today],
  );

  return (
    <PageLayout>
      <div data-screen="visits">
        <Box style={{ display: "grid", gridTemplateColumns: "1fr auto", gap: "var(--mantine-spacing-md)" }}>
          <LastWeekChart />
          <VisitsCalendar today={today} range={range} onChange={changeRange} />
        </Box>
        <Space h="md" />
        <Paper withBorder p="sm">
          <Group justify="space-between">
            <SearchInput value={search} onChange={changeSearch} placeholder={translate("searchPatients")} />
            <Group gap="xs">
              <Badge size="lg" radius="md" variant="light" leftSection={<IconCash size={20} />} aria-label={translate("income")}>
                {totals ? formatNumber(totals.amount) : ""}
              </Badge>
              <Badge
                size="lg"
                radius="md"
                variant="light"
                color="blue"
                leftSection={<IconVaccine size={20} />}
                aria-label={translate("allVisits")}
              >
                {totals ? formatNumber(totals.allVisits) : ""}
              </Badge>
            </Group>
          </Group>
          <Space h="md" />
          <PagedTable<VisitRow>
            page={page}
            onPageChange={changePage}
            totalRecords={list.data?.totalItems ?? 0}
            records={list.data?.data ?? []}
            columns={[
              { accessor: "patientGender", title: "", width: "5%", render: (visit) => <GenderIcon gender={visit.patientGender} /> },
              {
                accessor: "patientName",
                title: translate("name"),
                width: "25%",
                render: (visit) => <PatientNameLink id={visit.patientId} name={visit.patientName} />,
              },
              {
                accessor: "patientBirthDate",
                title: translate("age"),
                width: "15%",
                render: (visit) => <Badge variant="dot">{ageText(translate, visit.patientBirthDate)}</Badge>,
              },
              { accessor: "price", title: translate("price"), width: "15%", render: (visit) => formatNumber(visit.price) },
              {
                accessor: "testsNames",
                title: translate("tests"),
                width: "40%",
                render: (visit) => (
                  <Group gap={4}>
                    {visit.testsNames.map((name, index) => (
                      <Badge key={`${index}-${name}`}>{name}</Badge>
                    ))}
                  </Group>
                ),
              },
            ]}
          />
        </Paper>
      </div>
    </PageLayout>
  );
}

// The last seven days' counts. Read once and drawn again only when they change: picking days
// or a page leaves the chart as it is.
const LastWeekChart = memo(function LastWeekChart() {
  const translate = useTranslator();
  const statistics = useQuery({
    queryKey: [queryKeys.visitsStatistics],
    queryFn: () => commands.visitsStatistics(),
  });
  const chartData = useMemo(
    () => (statistics.data?.dailyVisits ?? []).map((day) => ({ date: weekdayLabel(day.date), count: day.count })),
    [statistics.data],
  );
  return (
    <Paper withBorder p="sm">
      <Title order={3} fw={500} ta="center" c="gray.8">
        {translate("lastWeekVisits")}
      </Title>
      <AfterPaint height={270}>
        <BarChart h={270} data={chartData} dataKey="date" series={[{ name: "count", color: "primary.6" }]} xAxisProps={{ interval: 0 }} />
      </AfterPaint>
    </Paper>
  );
});

// The calendar of days, today marked. Drawn again when the picked days change, not when the
// visits of the days arrive.
const VisitsCalendar = memo(function VisitsCalendar({
  today,
  range,
  onChange,
}: {
  today: string;
  range: DayRange;
  onChange: (picked: DayRange) => void;
}) {
  const renderDay = useCallback(
    (date: string) => (
      <Indicator size={6} color="primary" offset={-2} disabled={date !== today}>
        <div>{dayjs(date).date()}</div>
      </Indicator>
    ),
    [today],
  );
  return (
    <Paper withBorder p="sm" style={{ display: "flex", alignItems: "center" }}>
      <DatePicker
        type="range"
        allowSingleDateInRange
        value={range}
        onChange={onChange}
        maxDate={today}
        locale="en"
        firstDayOfWeek={1}
        weekendDays={[6, 0]}
        renderDay={renderDay}
      />
    </Paper>
  );
});
