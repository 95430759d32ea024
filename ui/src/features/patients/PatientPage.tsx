import {
  Accordion,
  Badge,
  Box,
  Button,
  Group,
  Paper,
  Stack,
  Table,
  Text,
  Title,
} from "@mantine/core";
import { IconCircleDashed, IconPrinter } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import dayjs from "dayjs";
import { useParams } from "react-router";

import { patientQuery, patientVisitsQuery } from "@/api/queries";
import { useReadAhead } from "@/api/screenReads";
import type { Patient, VisitFull } from "@/bindings";
import { noRecordsText } from "@/components/format/paging";
import { PageLayout } from "@/components/layout/PageLayout";
import { PatientInfoPanel } from "@/components/PatientInfoPanel";
import { useTranslator } from "@/i18n/I18nProvider";
import { usePrintVisit } from "@/print/usePrintVisit";

function VisitBody({ visit, onPrint }: { visit: VisitFull; onPrint: () => void }) {
  const translate = useTranslator();
  return (
    <Stack>
      {visit.tests.map((test) => (
        <Box key={test.id}>
          <Group gap={6} mb={6}>
            <Box
              w={20}
              h={20}
              style={{ display: "flex", alignItems: "center", justifyContent: "center" }}
            >
              <IconCircleDashed size={18} />
            </Box>
            <Title order={5} c="gray.7">
              {test.name}
            </Title>
          </Group>
          <Table
            withRowBorders
            withColumnBorders
            withTableBorder
            layout="fixed"
            style={{ borderRadius: "var(--mantine-radius-md)" }}
          >
            <Table.Thead>
              <Table.Tr>
                <Table.Th w="40%">{translate("name")}</Table.Th>
                <Table.Th w="30%">{translate("value")}</Table.Th>
                <Table.Th w="30%">{translate("unit")}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {test.parameters.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={3}>
                    <Text ta="center" c="dimmed">
                      {noRecordsText}
                    </Text>
                  </Table.Td>
                </Table.Tr>
              ) : (
                test.parameters.map((p) => (
                  <Table.Tr key={p.id}>
                    <Table.Td>{p.name}</Table.Td>
                    <Table.Td>{p.value}</Table.Td>
                    <Table.Td>
                      {/* Left to right in every language, as stored: "10^9/L", never "L/9^10". */}
                      <span dir="ltr">{p.unit}</span>
                    </Table.Td>
                  </Table.Tr>
                ))
              )}
            </Table.Tbody>
          </Table>
        </Box>
      ))}
      <Group>
        <Button
          variant="light"
          color="blue"
          leftSection={<IconPrinter size={18} />}
          onClick={onPrint}
        >
          {translate("print")}
        </Button>
      </Group>
    </Stack>
  );
}

// One patient: the details beside the history of visits, each with its results and a button
// that prints it. The page only reads.
export function PatientPage() {
  const { id = "" } = useParams();
  const translate = useTranslator();
  const printVisit = usePrintVisit();
  const patientRead = patientQuery(id);
  const visitsRead = patientVisitsQuery(id);
  const ahead = useReadAhead([patientRead, visitsRead]);
  const patient = useQuery(ahead(patientRead));
  const visits = useQuery(ahead(visitsRead));
  const loaded: Patient | null = patient.data ?? null;

  return (
    <PageLayout aside={loaded ? <PatientInfoPanel patient={loaded} /> : undefined}>
      <Paper withBorder p="xs" data-screen="patient" data-id={id}>
        {/* A visit's results are drawn while its item is open (and during its transitions)
            only: kept mounted, every closed item's tables would still be drawn hidden. */}
        {visits.data && visits.data.length > 0 && (
          <Accordion variant="separated" keepMounted={false}>
            {visits.data.map((visit) => (
              <Accordion.Item key={visit.id} value={visit.id} data-visit={visit.id}>
                <Accordion.Control>
                  <Group gap="xs">
                    <Badge variant="dot">{dayjs(visit.datetime).format("YYYY-MM-DD")}</Badge>
                    <Text c="gray">•</Text>
                    <Badge
                      variant="light"
                      color="blue"
                    >{`${visit.tests.length} ${translate("tests")}`}</Badge>
                  </Group>
                </Accordion.Control>
                <Accordion.Panel>
                  <VisitBody
                    visit={visit}
                    onPrint={() =>
                      printVisit({ ...visit, patient: loaded }, loaded?.name ?? "", "")
                    }
                  />
                </Accordion.Panel>
              </Accordion.Item>
            ))}
          </Accordion>
        )}
      </Paper>
    </PageLayout>
  );
}
