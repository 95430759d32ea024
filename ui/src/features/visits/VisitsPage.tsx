import { BarChart } from "@mantine/charts";
import { Badge, Box, Group, Indicator, Paper, Space, Title } from "@mantine/core";
import { DatePicker } from "@mantine/dates";
import { IconCash, IconVaccine } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import dayjs from "dayjs";
import { memo, useCallback, useMemo, useRef, useState } from "react";

import { durationFinanceQuery, visitsListQuery, visitsStatisticsQuery } from "@/api/queries";
import { useActionReads } from "@/api/screenReads";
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
import { usePagedSearch } from "@/state/pagedSearch";

import { weekdayLabel } from "./chartLabels";
import { type DayRange, localToday, rangeBounds } from "./range";

type VisitRow = Visit<string[]>;
type Bounds = ReturnType<typeof rangeBounds>;

const sortBy = "datetime ASC";
const closedVisits = (bounds: Bounds, search: string) => ({
  search,
  status: "Done",
  sortBy,
  duration: bounds,
});

// The register of closed visits: the last seven days' counts beside a calendar of days, then
// the closed visits of the picked days, oldest first, with their income and number. It only
// reads.
export function VisitsPage() {
  const translate = useTranslator();
  const [today] = useState(localToday);
  const [range, setRange] = useState<DayRange>([today, today]);
  // The search is asked for as it is typed.
  const paged = usePagedSearch({ settleMs: 0 });
  const { setPage } = paged;
  // The search as the handlers last set it, for the reads a new range starts.
  const searchSet = useRef("");
  // The days picked last, until the page or the search changes: what the click has read is
  // not read again when the queries move to the new days.
  const picked = useActionReads();
  const { start: startPickedReads } = picked;
  const bounds = rangeBounds(range, today);

  const list = useQuery(
    picked.fresh(visitsListQuery(paged.page, closedVisits(bounds, paged.search))),
  );
  const finance = useQuery(picked.fresh(durationFinanceQuery(bounds)));
  const totals = finance.data?.[0];

  // A new search, and a new range (half-picked ones included), start at the first page.
  const changeSearch = (text: string) => {
    searchSet.current = text;
    picked.forget();
    paged.changeText(text);
  };
  const changePage = (next: number) => {
    picked.forget();
    setPage(next);
  };
  // The new days' reads start with the click, not once the calendar has been drawn again.
  const changeRange = useCallback(
    (days: DayRange) => {
      const next = rangeBounds(days, today);
      startPickedReads([
        visitsListQuery(1, closedVisits(next, searchSet.current)),
        durationFinanceQuery(next),
      ]);
      setRange(days);
      setPage(1);
    },
    [startPickedReads, setPage, today],
  );

  return (
    <PageLayout>
      <div data-screen="visits">
        <Box
          style={{
            display: "grid",
            gridTemplateColumns: "1fr auto",
            gap: "var(--mantine-spacing-md)",
          }}
        >
          <LastWeekChart />
          <VisitsCalendar today={today} range={range} onChange={changeRange} />
        </Box>
        <Space h="md" />
        <Paper withBorder p="sm">
          <Group justify="space-between">
            <SearchInput
              value={paged.text}
              onChange={changeSearch}
              placeholder={translate("searchPatients")}
            />
            <Group gap="xs">
              <Badge
                size="lg"
                radius="md"
                variant="light"
                leftSection={<IconCash size={20} />}
                aria-label={translate("income")}
              >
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
            page={paged.page}
            onPageChange={changePage}
            totalRecords={list.data?.totalItems ?? 0}
            records={list.data?.data ?? []}
            columns={[
              {
                accessor: "patientGender",
                title: "",
                width: "5%",
                render: (visit) => <GenderIcon gender={visit.patientGender} />,
              },
              {
                accessor: "patientName",
                title: translate("name"),
                width: "25%",
                render: (visit) => (
                  <PatientNameLink id={visit.patientId} name={visit.patientName} />
                ),
              },
              {
                accessor: "patientBirthDate",
                title: translate("age"),
                width: "15%",
                render: (visit) => (
                  <Badge variant="dot">{ageText(translate, visit.patientBirthDate)}</Badge>
                ),
              },
              {
                accessor: "price",
                title: translate("price"),
                width: "15%",
                render: (visit) => formatNumber(visit.price),
              },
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
  const statistics = useQuery(visitsStatisticsQuery());
  const chartData = useMemo(
    () =>
      (statistics.data?.dailyVisits ?? []).map((day) => ({
        date: weekdayLabel(day.date),
        count: day.count,
      })),
    [statistics.data],
  );
  return (
    <Paper withBorder p="sm">
      <Title order={3} fw={500} ta="center" c="gray.8">
        {translate("lastWeekVisits")}
      </Title>
      <AfterPaint height={270}>
        <BarChart
          h={270}
          data={chartData}
          dataKey="date"
          series={[{ name: "count", color: "primary.6" }]}
          xAxisProps={{ interval: 0 }}
        />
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
