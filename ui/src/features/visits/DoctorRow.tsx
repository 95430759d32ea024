import { ActionIcon, Badge, Group, Paper, ThemeIcon, Tooltip } from "@mantine/core";
import { IconCheck, IconSend, IconStethoscope, IconX } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { useAtomValue } from "jotai";
import { useEffect, useReducer, useRef, useState } from "react";

import { commands } from "@/api/commands";
import { doctorConnectionsQuery, doctorsListQuery } from "@/api/queries";
import type { VisitFull } from "@/bindings";
import { useNotify } from "@/components/notify";
import { useTranslator } from "@/i18n/I18nProvider";
import { openFileDialog, readFile } from "@/platform";
import { realtimeEvents } from "@/realtime/events";
import { appDataAtom, socketAtom } from "@/state/atoms";

import { CreatablePicker } from "./CreatablePicker";
import {
  initialSendState,
  type SendEvent,
  type SendState,
  sendStep,
  sendTimeoutMs,
  takeTypedDoctor,
} from "./doctorRules";

// The largest results file sent: the realtime server's message limit.
export const maxResultsFileBytes = 16 * 1024 * 1024;

// The referring doctor of the visit: the picked doctor's name (for the printout), the tests an
// online doctor asked for, and for such a visit the button that sends a results file back.
export function DoctorRow({
  visit,
  doctorName,
  onDoctorName,
}: {
  visit: VisitFull;
  doctorName: string;
  onDoctorName: (name: string) => void;
}) {
  const { token } = useAtomValue(appDataAtom);
  const [names, setNames] = useState<string[]>([]);
  // The doctors to pick from, asked for by the visit page together with the visit, as the
  // catalogue is.
  const doctors = useQuery({ ...doctorsListQuery(), refetchOnMount: false });
  useQuery(doctorConnectionsQuery(token));

  useEffect(() => {
    if (doctors.data) setNames(doctors.data.map((d) => d.name));
  }, [doctors.data]);

  const create = (typed: string): string => {
    const taken = takeTypedDoctor(names, typed);
    setNames(taken.list);
    if (taken.create) {
      commands.doctorsCreate({ id: crypto.randomUUID(), name: taken.name }).catch(() => undefined);
    }
    return taken.name;
  };

  return (
    <Paper withBorder p="xs" data-role="doctor-row">
      <Group justify="space-between">
        <Group gap="xs">
          <ThemeIcon variant="light" size="lg">
            <IconStethoscope />
          </ThemeIcon>
          <CreatablePicker
            value={doctorName}
            onChange={onDoctorName}
            onCreate={create}
            data={names.map((n) => ({ value: n, label: n }))}
          />
          {visit.requestedTests.map((name, index) => (
            <Badge key={`${index}-${name}`} variant="light">
              {name}
            </Badge>
          ))}
        </Group>
        {visit.requestedBy !== "" && <SendToDoctorButton visit={visit} />}
      </Group>
    </Paper>
  );
}

function SendToDoctorButton({ visit }: { visit: VisitFull }) {
  const translate = useTranslator();
  const notify = useNotify();
  const socket = useAtomValue(socketAtom);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const state = useRef<SendState>(initialSendState);
  const [, render] = useReducer((n: number) => n + 1, 0);

  // One step of the send: the new state, then its effects.
  const step = (event: SendEvent) => {
    const next = sendStep(state.current, event);
    state.current = next.state;
    for (const effect of next.effects) {
      if (effect === "startTimer")
        timer.current = setTimeout(() => step({ type: "timeout" }), sendTimeoutMs);
      if (effect === "clearTimer" && timer.current) {
        clearTimeout(timer.current);
        timer.current = null;
      }
      if (effect === "tellTooLarge")
        notify.error(translate("resultsFileTooLarge", maxResultsFileBytes / (1024 * 1024)));
      if (effect === "openDialog") void send();
    }
    render();
  };
  const stepRef = useRef(step);
  stepRef.current = step;

  const send = async () => {
    const path = await openFileDialog().catch(() => null);
    if (!path) return stepRef.current({ type: "cancel" });
    let file: Uint8Array;
    try {
      file = await readFile(path);
    } catch {
      return stepRef.current({ type: "readFailed" });
    }
    if (file.byteLength > maxResultsFileBytes) return stepRef.current({ type: "tooLarge" });
    socket?.emit(realtimeEvents.testsResults, {
      connectionId: visit.requestedBy,
      patientId: visit.patient?.id ?? "",
      file,
    });
    stepRef.current({ type: "emitted" });
  };

  useEffect(() => {
    if (!socket) return;
    const onAck = () => stepRef.current({ type: "ack" });
    socket.on(realtimeEvents.testsResultsAck, onAck);
    return () => {
      socket.off(realtimeEvents.testsResultsAck, onAck);
    };
  }, [socket]);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const status = state.current.status;
  const look =
    status === "Succeed"
      ? { color: "green", icon: <IconCheck />, tip: translate("sendToDoctorSucceed") }
      : status === "Failed"
        ? { color: "red", icon: <IconX />, tip: translate("sendToDoctorFailed") }
        : { color: "gray", icon: <IconSend />, tip: translate("sendToDoctor") };
  return (
    <Tooltip label={look.tip} withArrow>
      <ActionIcon
        size="lg"
        variant="subtle"
        color={look.color}
        loading={status === "Loading"}
        disabled={status === "Loading"}
        aria-label="send-to-doctor"
        data-state={status}
        onClick={() => step({ type: "press" })}
      >
        {look.icon}
      </ActionIcon>
    </Tooltip>
  );
}
