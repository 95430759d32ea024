import { AreaChart } from "@mantine/charts";
import {
  ActionIcon,
  Badge,
  Button,
  Center,
  Group,
  Paper,
  Space,
  Stack,
  Title,
} from "@mantine/core";
import { IconDownload, IconPencil, IconPlus, IconTrash, IconUsersGroup } from "@tabler/icons-react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { memo } from "react";
import { Link } from "react-router";

import { commands } from "@/api/commands";
import { patientsListQuery, patientsStatisticsQuery } from "@/api/queries";
import { type ReadAhead, useReadAhead } from "@/api/screenReads";
import type { Patient } from "@/bindings";
import { AfterPaint } from "@/components/AfterPaint";
import cellButton from "@/components/CellButton.module.css";
import { useConfirm } from "@/components/confirm";
import { ageText } from "@/components/format/age";
import { GenderMark } from "@/components/GenderMark";
import { PageLayout } from "@/components/layout/PageLayout";
import { useNotify } from "@/components/notify";
import { PagedTable } from "@/components/PagedTable";
import { PatientNameLink } from "@/components/PatientNameLink";
import { PhoneText } from "@/components/PhoneText";
import { SearchInput } from "@/components/SearchInput";
import { StatisticsPanel } from "@/components/StatisticsPanel";
import { StatList } from "@/components/StatList";
import { chatUrl } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";
import { shellOpen } from "@/platform";
import { usePagedSearch } from "@/state/pagedSearch";

import { dayOfMonthLabel } from "./chartLabels";
import { chatAddress } from "./chat";

const sortBy = "name ASC";
// The list is asked for once the typing has rested this long.
const searchSettleMs = 250;

// The patient register: registrations of the last thirty days and two counters, then the
// patients that are not deleted, by name, searched and paged.
export function PatientsPage() {
  const translate = useTranslator();
  const list = usePagedSearch({ settleMs: searchSettleMs });
  const ahead = useReadAhead([
    patientsStatisticsQuery(),
    patientsListQuery(list.search, sortBy, list.page),
  ]);

  // Typing redraws the field only: the statistics and the table are drawn again when their
  // own inputs change.
  return (
    <PageLayout>
      <div data-screen="patients">
        <PatientsStatistics ahead={ahead} />
        <Space h="md" />
        <Paper withBorder p="sm">
          <Group justify="space-between">
            <SearchInput
              value={list.text}
              onChange={list.changeText}
              placeholder={translate("searchPatients")}
            />
            <Button component={Link} to="/patients/add" leftSection={<IconPlus size={16} />}>
              {translate("add")}
            </Button>
          </Group>
          <Space h="md" />
          <PatientsTable
            page={list.page}
            search={list.search}
            onPageChange={list.setPage}
            ahead={ahead}
          />
        </Paper>
      </div>
    </PageLayout>
  );
}

const PatientsStatistics = memo(function PatientsStatistics({ ahead }: { ahead: ReadAhead }) {
  const translate = useTranslator();
  const statistics = useQuery(ahead(patientsStatisticsQuery()));
  const chartData = statistics.data?.dailyPatients.map((day) => ({
    date: dayOfMonthLabel(day.date),
    count: day.count,
  }));
  return (
    <StatisticsPanel
      chart={
        <Stack gap="xs">
          <Title order={1}>{translate("monthlyRegisteredPatients")}</Title>
          {chartData && (
            <Center>
              <AfterPaint height={180}>
                <AreaChart
                  h={180}
                  data={chartData}
                  dataKey="date"
                  curveType="bump"
                  series={[{ name: "count", color: "primary.6" }]}
                />
              </AfterPaint>
            </Center>
          )}
        </Stack>
      }
      stats={
        <StatList
          items={[
            {
              icon: <IconUsersGroup size={50} stroke={1.5} />,
              label: translate("allPatientsCount"),
              number: statistics.data?.allPatients ?? 0,
            },
            {
              icon: <IconDownload size={50} stroke={1.5} />,
              label: translate("patientRegisteredThisMonth"),
              number: statistics.data?.thisMonthPatients ?? 0,
            },
          ]}
        />
      }
    />
  );
});

const PatientsTable = memo(function PatientsTable({
  page,
  search,
  onPageChange,
  ahead,
}: {
  page: number;
  search: string;
  onPageChange: (page: number) => void;
  ahead: ReadAhead;
}) {
  const translate = useTranslator();
  const notify = useNotify();
  const confirm = useConfirm();
  const queryClient = useQueryClient();

  const listQuery = patientsListQuery(search, sortBy, page);
  const list = useQuery(ahead(listQuery));

  // The page is read again and may come back empty; the page number stays. The statistics are
  // left as they are: deleted patients still count in them. A refused delete gets the shared
  // failure notice.
  const remove = useMutation({
    mutationFn: (id: string) => commands.patientsDelete(id),
    onSuccess: async () => {
      await queryClient.refetchQueries({ queryKey: listQuery.queryKey, exact: true });
      notify.info(translate("patientDeleted"));
    },
  });

  const openChat = (phone: string) => {
    const address = chatAddress(chatUrl, phone);
    if (address !== null) shellOpen(address);
  };

  return (
    <PagedTable<Patient>
      page={page}
      onPageChange={onPageChange}
      totalRecords={list.data?.totalItems ?? 0}
      records={list.data?.data ?? []}
      columns={[
        {
          accessor: "gender",
          title: "",
          width: "5%",
          textAlign: "center",
          render: (patient) => <GenderMark gender={patient.gender} />,
        },
        {
          accessor: "name",
          title: translate("name"),
          width: "25%",
          render: (patient) => <PatientNameLink id={patient.id} name={patient.name} />,
        },
        {
          accessor: "age",
          title: translate("age"),
          width: "15%",
          render: (patient) => <Badge variant="dot">{ageText(translate, patient.birthDate)}</Badge>,
        },
        {
          accessor: "phoneNumber",
          title: translate("phoneNumber"),
          width: "20%",
          render: (patient) =>
            patient.phoneNumber === "" ? null : (
              <Button
                variant="subtle"
                color="gray"
                size="compact-sm"
                dir="ltr"
                className={cellButton.gray}
                classNames={{ root: cellButton.root, label: cellButton.label }}
                onClick={() => openChat(patient.phoneNumber)}
              >
                <PhoneText phone={patient.phoneNumber} />
              </Button>
            ),
        },
        { accessor: "address", title: translate("address"), width: "20%" },
        {
          accessor: "actions",
          title: "",
          width: "15%",
          render: (patient) => (
            <Group gap={4} justify="flex-end" wrap="nowrap">
              <ActionIcon
                component={Link}
                to={`/patients/edit/${patient.id}`}
                variant="subtle"
                color="gray"
                size={32}
                aria-label={translate("edit")}
              >
                <IconPencil size={18} />
              </ActionIcon>
              <ActionIcon
                variant="subtle"
                color="red"
                size={32}
                aria-label={translate("delete")}
                onClick={() => confirm(() => remove.mutate(patient.id))}
              >
                <IconTrash size={18} />
              </ActionIcon>
            </Group>
          ),
        },
      ]}
    />
  );
});
