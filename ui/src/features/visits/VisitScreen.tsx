import {
  ActionIcon,
  Badge,
  Box,
  Button,
  Divider,
  Drawer,
  Group,
  Modal,
  NumberInput,
  Paper,
  Stack,
  Table,
  Text,
  Textarea,
  Title,
} from "@mantine/core";
import {
  IconCash,
  IconCheck,
  IconChecks,
  IconCircleDashed,
  IconFileInfo,
  IconNote,
  IconPrinter,
  IconTrash,
  IconUser,
} from "@tabler/icons-react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useNavigate } from "react-router";

import { commands } from "@/api/commands";
import { visitQuery, visitsListQuery } from "@/api/queries";
import type { VisitFull } from "@/bindings";
import { ageText } from "@/components/format/age";
import { genderColor } from "@/components/format/gender";
import { formatNumber } from "@/components/format/number";
import { useNotify } from "@/components/notify";
import { PatientInfoPanel } from "@/components/PatientInfoPanel";
import { useTranslator } from "@/i18n/I18nProvider";
import { usePrintVisit } from "@/print/usePrintVisit";

import { DoctorRow } from "./DoctorRow";
import { ParameterRow } from "./ParameterRow";
import { savesSettled, visitSaveKey } from "./saves";
import { TestPicker } from "./TestPicker";
import { leadingInteger } from "./visitRules";

// Whether the in-app history has an entry before this one to go back to.
function canGoBack(): boolean {
  const state = window.history.state as { idx?: number } | null;
  return typeof state?.idx === "number" && state.idx > 0;
}

// One loaded visit and every action on it: tests added and removed, results, the price, the
// note, printing and closing. The note and the price field start from the visit when it is
// first shown.
export function VisitScreen({ visit }: { visit: VisitFull }) {
  const translate = useTranslator();
  const notify = useNotify();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const [note, setNote] = useState(visit.note);
  const [price, setPrice] = useState<number | string>(visit.price);
  const [priceOpen, setPriceOpen] = useState(false);
  const [doctorName, setDoctorName] = useState("");
  const [drawerOpen, setDrawerOpen] = useState(false);
  const printVisit = usePrintVisit();

  const refetchVisit = () => queryClient.invalidateQueries({ queryKey: visitQuery.all });

  const addTest = useMutation({
    mutationFn: (testId: string) => commands.visitsAddTest(visit.id, testId),
    onSuccess: refetchVisit,
  });
  const deleteTest = useMutation({
    mutationFn: (visitTestId: string) => commands.visitsDeleteTest(visitTestId),
    onSuccess: refetchVisit,
  });
  const savePrice = useMutation({
    mutationFn: (value: number) => commands.visitsSetPrice(visit.id, value),
    onSuccess: async () => {
      await refetchVisit();
      setPriceOpen(false);
    },
  });
  const saveNote = useMutation({
    mutationKey: visitSaveKey,
    mutationFn: (text: string) => commands.visitsSetNote(visit.id, text),
    onSuccess: () => {
      void refetchVisit();
    },
  });
  // The printout holds the visit as stored: the results and the note still being written (a
  // field left by pressing the button) are waited for, then the visit is read again. A failed
  // read is reported by the query cache, and nothing is printed.
  const print = useMutation({
    meta: { silent: true },
    mutationFn: async (doctor: string) => {
      await savesSettled(queryClient);
      const stored = await queryClient.fetchQuery({ ...visitQuery(visit.id), staleTime: 0 });
      return { stored, doctor };
    },
    onSuccess: ({ stored, doctor }) => {
      printVisit(stored, stored.patient?.name ?? "", doctor);
    },
  });
  const closeVisit = useMutation({
    mutationFn: () => commands.visitsClose(visit.id),
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: visitsListQuery.all });
      if (canGoBack()) void navigate(-1);
      else void navigate("/");
      notify.success(translate("visitClosed"));
    },
  });

  // The dialog opens with the visit's current price, so a second change starts from the first.
  const openPrice = () => {
    setPrice(visit.price);
    setPriceOpen(true);
  };
  const submitPrice = () => {
    const value = leadingInteger(String(price));
    if (value !== null) savePrice.mutate(value);
  };

  const patient = visit.patient;
  const color = patient ? genderColor(patient.gender) : "gray";

  return (
    <Stack data-screen="visit" data-id={visit.id}>
      <Paper withBorder p="sm">
        <Group justify="space-between">
          <Group gap="xs">
            {patient && (
              <>
                <IconUser color={`var(--mantine-color-${color}-6)`} />
                <Button
                  variant="transparent"
                  color={color}
                  px={0}
                  data-role="patient-name"
                  onClick={() => setDrawerOpen(true)}
                >
                  {patient.name}
                </Button>
                <Badge color={color} variant="light">
                  {ageText(translate, patient.birthDate)}
                </Badge>
              </>
            )}
          </Group>
          <Group gap="xs">
            <Button
              variant="light"
              leftSection={<IconCash size={18} />}
              onClick={openPrice}
              data-role="price"
            >
              {formatNumber(visit.price)}
            </Button>
            <TestPicker onPick={(testId) => addTest.mutate(testId)} />
            <ActionIcon
              variant="light"
              color="gray"
              size="lg"
              aria-label="print"
              data-role="print"
              loading={print.isPending}
              onClick={() => print.mutate(doctorName)}
            >
              <IconPrinter />
            </ActionIcon>
            <Divider orientation="vertical" />
            <ActionIcon
              variant="light"
              color="green"
              size="lg"
              aria-label="close-visit"
              loading={closeVisit.isPending}
              onClick={() => closeVisit.mutate()}
            >
              <IconChecks />
            </ActionIcon>
          </Group>
        </Group>
      </Paper>

      <DoctorRow visit={visit} doctorName={doctorName} onDoctorName={setDoctorName} />

      <Paper withBorder p="md">
        <Stack gap="xl">
          {visit.tests.length === 0 ? (
            <Group wrap="nowrap" maw={400} data-role="no-tests">
              <IconFileInfo size={48} />
              <Box>
                <Title order={4}>{translate("noTestSelected")}</Title>
                <Text size="sm" c="dimmed">
                  {translate("noTestSelectedDesc")}
                </Text>
              </Box>
            </Group>
          ) : (
            visit.tests.map((test) => (
              <Box key={test.id} data-test={test.name}>
                <Group justify="space-between" mb="xs">
                  <Group gap="xs">
                    <IconCircleDashed />
                    <Title order={4}>{test.name}</Title>
                    <Badge color="gray" leftSection={<IconCash size={14} />}>
                      {formatNumber(test.price)}
                    </Badge>
                  </Group>
                  <ActionIcon
                    variant="subtle"
                    color="red"
                    aria-label="remove-test"
                    onClick={() => deleteTest.mutate(test.id)}
                  >
                    <IconTrash />
                  </ActionIcon>
                </Group>
                <Table withTableBorder withRowBorders withColumnBorders>
                  <Table.Thead>
                    <Table.Tr>
                      <Table.Th w="25%" />
                      <Table.Th w="25%" />
                      <Table.Th w="25%" />
                      <Table.Th w="25%" />
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>
                    {test.parameters.map((parameter) => (
                      <ParameterRow key={parameter.id} parameter={parameter} />
                    ))}
                  </Table.Tbody>
                </Table>
              </Box>
            ))
          )}
          <Box>
            <Group gap="xs" mb="xs">
              <IconNote />
              <Title order={4}>{translate("note")}</Title>
            </Group>
            <Textarea
              aria-label="note"
              autosize
              minRows={3}
              value={note}
              onChange={(event) => setNote(event.currentTarget.value)}
              onBlur={() => saveNote.mutate(note)}
            />
          </Box>
        </Stack>
      </Paper>

      <Drawer
        opened={drawerOpen}
        onClose={() => setDrawerOpen(false)}
        position="right"
        withCloseButton={false}
      >
        {patient && <PatientInfoPanel patient={patient} />}
      </Drawer>

      <Modal opened={priceOpen} onClose={() => setPriceOpen(false)} withCloseButton={false}>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            submitPrice();
          }}
        >
          <NumberInput
            aria-label="price"
            data-autofocus
            step={5000}
            thousandSeparator=","
            value={price}
            onChange={setPrice}
            onFocus={(event) => event.currentTarget.select()}
          />
          <Button
            type="submit"
            mt="md"
            leftSection={<IconCheck size={16} />}
            loading={savePrice.isPending}
          >
            {translate("save")}
          </Button>
        </form>
      </Modal>
    </Stack>
  );
}
