import {
  ActionIcon,
  Button,
  Group,
  Modal,
  Space,
  Stack,
  Table,
  Text,
  TextInput,
} from "@mantine/core";
import { IconCheck, IconPlus, IconStethoscope, IconTrash } from "@tabler/icons-react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { type FormEvent, useState } from "react";

import { commands } from "@/api/commands";
import { doctorsListQuery } from "@/api/queries";
import { useNotify } from "@/components/notify";
import { useTranslator } from "@/i18n/I18nProvider";

// A save refused because another doctor holds the name.
class NameTaken extends Error {}

export function DoctorsPanel() {
  const translate = useTranslator();
  const notify = useNotify();
  const queryClient = useQueryClient();
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");

  const doctors = useQuery(doctorsListQuery());
  const refresh = () => queryClient.invalidateQueries({ queryKey: doctorsListQuery().queryKey });

  // The back end refuses a name that is already stored as it refuses any write that failed, so
  // the list read afresh tells which it was: a taken name is said in the dialog, any other
  // failure with the failure notification. Either way the dialog stays open.
  const create = useMutation({
    mutationFn: async (doctorName: string) => {
      const id = crypto.randomUUID();
      try {
        await commands.doctorsCreate({ id, name: doctorName });
      } catch (error) {
        const doctorsNow = await commands.doctorsList().catch(() => []);
        if (doctorsNow.some((doctor) => doctor.name === doctorName && doctor.id !== id))
          throw new NameTaken();
        throw error;
      }
    },
    onSuccess: async () => {
      await refresh();
      setAdding(false);
      notify.success(translate("doctorAdded"));
    },
    onError: (error) => {
      if (!(error instanceof NameTaken)) notify.error(translate("actionFailed"));
    },
  });
  const remove = useMutation({
    mutationFn: (id: string) => commands.doctorsDelete(id),
    onSuccess: async () => {
      await refresh();
      notify.info(translate("doctorDeleted"));
    },
  });

  const openAdd = () => {
    setName("");
    create.reset();
    setAdding(true);
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    create.mutate(name);
  };

  return (
    <Stack gap={0} data-doctors>
      <Group justify="flex-end">
        <Button leftSection={<IconPlus />} onClick={openAdd}>
          {translate("add")}
        </Button>
      </Group>
      <Modal opened={adding} onClose={() => setAdding(false)} withCloseButton={false}>
        <form onSubmit={submit}>
          <Stack>
            <TextInput
              label={translate("name")}
              description={translate("doctorNameDesc")}
              value={name}
              onChange={(event) => setName(event.currentTarget.value)}
              error={create.error instanceof NameTaken ? translate("doctorNameTaken") : undefined}
              data-autofocus
            />
            <Button type="submit" leftSection={<IconCheck />} loading={create.isPending}>
              {translate("save")}
            </Button>
          </Stack>
        </form>
      </Modal>
      <Space h="md" />
      <Table mih={150}>
        <Table.Thead>
          <Table.Tr>
            <Table.Th w="7%" />
            <Table.Th w="53%">{translate("name")}</Table.Th>
            <Table.Th w="40%" />
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {(doctors.data ?? []).map((doctor) => (
            <Table.Tr key={doctor.id}>
              <Table.Td>
                <IconStethoscope size={18} />
              </Table.Td>
              <Table.Td>
                <Text>{doctor.name}</Text>
              </Table.Td>
              <Table.Td>
                <Group justify="flex-end">
                  <ActionIcon
                    color="red"
                    variant="light"
                    aria-label={`delete ${doctor.name}`}
                    onClick={() => remove.mutate(doctor.id)}
                  >
                    <IconTrash size={18} />
                  </ActionIcon>
                </Group>
              </Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </Stack>
  );
}
