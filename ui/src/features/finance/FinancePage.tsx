import {
  Chip,
  Group,
  Pagination,
  Paper,
  SimpleGrid,
  Space,
  Table,
  Text,
  Title,
} from "@mantine/core";
import {
  IconArrowDownRight,
  IconArrowUpRight,
  IconCalendar,
  IconCash,
  IconCircleDot,
  IconUserPlus,
  IconVaccine,
  IconWallet,
} from "@tabler/icons-react";
import { useQueries, useQuery } from "@tanstack/react-query";
import { useMemo, useState } from "react";

import { financeCardsQuery, financeTableQuery } from "@/api/queries";
import { useReadAhead } from "@/api/screenReads";
import type { FinanceResponse } from "@/bindings";
import { formatNumber, formatPercent } from "@/components/format/number";
import { PageLayout } from "@/components/layout/PageLayout";
import { TitledCard } from "@/components/TitledCard";
import { useTranslator } from "@/i18n/I18nProvider";

import {
  cardQueries,
  increaseDisplay,
  pageCount,
  periodLists,
  periodPage,
  type PeriodUnit,
  periodUnits,
} from "./periods";

const cardTitles = { years: "yearly", months: "monthly", weeks: "weekly" } as const;
const unitWords = { years: "year", months: "month", weeks: "week" } as const;

function isUnit(key: string): key is PeriodUnit {
  return (periodUnits as readonly string[]).includes(key);
}

// The change of income against the period before: its size and an arrow in the colour of its
// direction; nothing when there is nothing to compare with.
function Increase({ increase }: { increase: number | null }) {
  const display = increaseDisplay(increase);
  if (display.kind === "none") return null;
  const Icon =
    display.kind === "up"
      ? IconArrowUpRight
      : display.kind === "down"
        ? IconArrowDownRight
        : IconCircleDot;
  return (
    <Group gap={2} c={display.color} wrap="nowrap" data-change={display.kind}>
      <Text c={display.color} fw={500} size="sm">
        {formatPercent(display.percent)}
      </Text>
      <Icon size={16} />
    </Group>
  );
}

function FinanceCard({ response }: { response: FinanceResponse }) {
  const translate = useTranslator();
  const unit = isUnit(response.key) ? response.key : null;
  return (
    <Paper withBorder p="sm" data-card={response.key}>
      <Group justify="space-between" wrap="nowrap">
        <Text fw={700} size="xs" c="dimmed" tt="uppercase" style={{ flex: 1 }}>
          {unit ? translate(cardTitles[unit]) : ""}
        </Text>
        <IconCash size={22} color="var(--mantine-color-gray-5)" />
      </Group>
      <Group mt="sm" align="flex-end" gap="xs">
        <Title order={3}>{formatNumber(response.amount)}</Title>
        <Increase increase={response.increase} />
      </Group>
      <Text c="dimmed" size="sm">
        {translate("comparedToLast", unit ? translate(unitWords[unit]) : "")}
      </Text>
    </Paper>
  );
}

// Income, visits and new patients: the last year, month and week up to now beside the ones
// before them, and calendar years, months or weeks back to 2000, newest first.
export function FinancePage() {
  const translate = useTranslator();
  // Fixed while the page stays open; showing the page again computes them anew.
  const [now] = useState(() => new Date());
  const cards = useMemo(() => cardQueries(now), [now]);
  const lists = useMemo(() => periodLists(now), [now]);
  const [unit, setUnit] = useState<PeriodUnit>("years");
  const [page, setPage] = useState(1);

  const cardsQuery = financeCardsQuery(now.getTime(), cards);
  // Each unit asks for its page of that number; a unit without such a page asks nothing.
  const tableQueries = periodUnits.map((u) =>
    financeTableQuery(u, now.getTime(), page, periodPage(lists[u], page)),
  );
  const ahead = useReadAhead([cardsQuery, ...tableQueries]);
  const cardReply = useQuery(ahead(cardsQuery));
  const tables = useQueries({ queries: tableQueries.map((query) => ahead(query)) });
  const rows = tables[periodUnits.indexOf(unit)].data ?? [];

  const chooseUnit = (value: string) => {
    if (!isUnit(value)) return;
    setUnit(value);
    setPage(1);
  };

  return (
    <PageLayout>
      <div data-screen="finance">
        <TitledCard icon={<IconWallet />} label={translate("finance")} />
        <Space h="md" />
        {cardReply.data && (
          <SimpleGrid cols={3}>
            {cardReply.data.map((response) => (
              <FinanceCard key={response.key} response={response} />
            ))}
          </SimpleGrid>
        )}
        <Space h="md" />
        <Paper withBorder p="sm">
          <Chip.Group multiple={false} value={unit} onChange={chooseUnit}>
            <Group gap="xs">
              {periodUnits.map((u) => (
                <Chip key={u} value={u} variant="filled">
                  {translate(u)}
                </Chip>
              ))}
            </Group>
          </Chip.Group>
          <Table mt="lg" data-testid="finance-periods">
            <Table.Thead>
              <Table.Tr>
                <Table.Th w="20%" />
                <Table.Th w="29%">{translate("income")}</Table.Th>
                <Table.Th w="17%">{translate("newPatients")}</Table.Th>
                <Table.Th w="17%">{translate("allVisits")}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {rows.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={4}>
                    <Text c="dimmed" ta="center">
                      {translate("noData")}
                    </Text>
                  </Table.Td>
                </Table.Tr>
              ) : (
                rows.map((row) => (
                  <Table.Tr key={row.key} data-period={row.key}>
                    <Table.Td>
                      <Group gap="xs" wrap="nowrap">
                        <IconCalendar size={18} />
                        <Text fw={600} tt="uppercase">
                          {row.key}
                        </Text>
                      </Group>
                    </Table.Td>
                    <Table.Td>
                      <Group gap="xs" wrap="nowrap">
                        <Text size="lg">{formatNumber(row.amount)}</Text>
                        <Increase increase={row.increase} />
                      </Group>
                    </Table.Td>
                    <Table.Td>
                      <Group gap="xs" wrap="nowrap">
                        <IconUserPlus size={18} />
                        <Text>{formatNumber(row.newPatients)}</Text>
                      </Group>
                    </Table.Td>
                    <Table.Td>
                      <Group gap="xs" wrap="nowrap">
                        <IconVaccine size={18} />
                        <Text>{formatNumber(row.allVisits)}</Text>
                      </Group>
                    </Table.Td>
                  </Table.Tr>
                ))
              )}
            </Table.Tbody>
          </Table>
          <Group justify="center" my="lg">
            <Pagination total={pageCount(lists[unit].length)} value={page} onChange={setPage} />
          </Group>
        </Paper>
      </div>
    </PageLayout>
  );
}
