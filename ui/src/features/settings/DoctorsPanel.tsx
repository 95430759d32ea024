import { ActionIcon, Button, Group, Modal, Space, Stack, Table, Text, TextInput } from "@mantine/core";
import { IconCheck, IconPlus, IconStethoscope, IconTrash } from "@tabler/icons-react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState, type FormEvent } from "react";

import { commands } from "@/api/commands";
import { useNotify } from "@/components/notify";
import { useTranslator } from "@/i18n/I18nProvider";
import { queryKeys } from "@/state/queryClient";

export function DoctorsPanel() {
  const translate = useTranslator();
  const notify = useNotify();
  const queryClient = useQueryClient();
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");

  const doctors = useQuery({ queryKey: [queryKeys.doctorsList], queryFn: () => commands.doctorsList() });
  const refresh = () => queryClient.invalidateQueries({ queryKey: [queryKeys.doctorsList] });

  // The back end refuses a name that is already stored; the dialog says so and stays open.
  const create = useMutation({
    mutationFn: (doctorName: string) => commands.doctorsCreate({ id: crypto.randomUUID(), name: doctorName }),
    onSuccess: async () => {
      await refresh();
      setAdding(false);
      notify.success(translate("doctorAdded"));
    },
    onError: () => undefined,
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
              error={create.isError ? translate("doctorNameTaken") : undefined}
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
                  <ActionIcon color="red" variant="light" aria-label={`delete ${doctor.name}`} onClick={() => remove.mutate(doctor.id)}>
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
