import { ActionIcon, Button, Group, NumberInput, Table, TagsInput, TextInput } from "@mantine/core";
import { IconCheck, IconNumber, IconPlus, IconSelect, IconTrash } from "@tabler/icons-react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { type FormEvent, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { commands } from "@/api/commands";
import { testsListQuery } from "@/api/queries";
import type { Test, TestCore } from "@/bindings";
import { useConfirm } from "@/components/confirm";
import { useNotify } from "@/components/notify";
import { useTranslator } from "@/i18n/I18nProvider";

import {
  type Bound,
  commitLine,
  linesOfTest,
  type ParameterLine,
  parametersToSend,
  storedAsSent,
  switchKind,
} from "./parameterLines";
import classes from "./TestForm.module.css";

const newId = () => crypto.randomUUID();

// Thrown when the back end skipped a save because another test holds the name.
class NameTaken extends Error {}

// Thrown when a write was answered but the catalogue could not be read to tell whether it was
// stored or skipped.
class Unconfirmed extends Error {}

async function readCatalogue(): Promise<TestCore[]> {
  try {
    return await commands.testsListAll();
  } catch {
    throw new Unconfirmed();
  }
}

// Creates a test (without `test`) or changes or deletes the given one.
export function TestForm({ test }: { test?: Test }) {
  const translate = useTranslator();
  const notify = useNotify();
  const confirm = useConfirm();
  const navigate = useNavigate();
  const queryClient = useQueryClient();

  const [name, setName] = useState(test?.name ?? "");
  const [price, setPrice] = useState<number | string>(test?.price ?? 0);
  const [lines, setLines] = useState<ParameterLine[]>(() => linesOfTest(test, newId));
  const nameFields = useRef<(HTMLInputElement | null)[]>([]);

  // A reload that brings other data sets the lines anew; the same data keeps the same object.
  const shownTest = useRef(test);
  useEffect(() => {
    if (shownTest.current === test) return;
    shownTest.current = test;
    setLines(linesOfTest(test, newId));
  }, [test]);

  const done = (message: () => void) => {
    void queryClient.invalidateQueries({ queryKey: testsListQuery.all });
    void navigate(-1);
    message();
  };

  // A new test whose creation was answered but not confirmed: the next press sends the same
  // id, so that it confirms or changes that test and never stores a copy of it.
  const unconfirmedId = useRef<string | null>(null);

  const save = useMutation({
    mutationFn: async (data: Parameters<typeof commands.testsCreate>[0]) => {
      // The back end answers a save it skipped (a name another test holds) as a stored one.
      if (test || unconfirmedId.current === data.id) {
        await commands.testsUpdate(data);
        const catalogue = await readCatalogue();
        if (storedAsSent(catalogue, data.id, data.name)) return;
        // A test stored under this id kept its former name: another test holds the new one.
        if (test || catalogue.some((stored) => stored.id === data.id)) throw new NameTaken();
        // The earlier press stored nothing: the test is created now.
      }
      await commands.testsCreate(data);
      unconfirmedId.current = data.id;
      if (!storedAsSent(await readCatalogue(), data.id, data.name)) throw new NameTaken();
    },
    onSuccess: () => done(() => notify.success(translate("testSavedSuccessfully"))),
    // The form keeps what was typed. A refusal comes from the back end's check of the values
    // (an emptied price or range field) or from the database, and nothing was stored; a write
    // answered but not confirmed may have been stored, and is never reported as not saved.
    onError: (error) =>
      notify.error(
        translate(
          error instanceof Unconfirmed
            ? "testSaveUnconfirmed"
            : error instanceof NameTaken
              ? "testNameTaken"
              : "testNotSaved",
        ),
      ),
  });

  const remove = useMutation({
    mutationFn: (id: string) => commands.testsDelete(id),
    onSuccess: () => done(() => notify.info(translate("testDeletedSuccessfully"))),
  });

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (save.isPending) return;
    const parameters = parametersToSend(lines, newId);
    if (parameters.length === 0) {
      notify.error(translate("noParameterSpeceified"));
      return;
    }
    // An emptied price field is sent as it is; the back end refuses it.
    save.mutate({
      id: test?.id ?? unconfirmedId.current ?? newId(),
      name,
      price: price as number,
      parameters,
    });
  };

  const askDelete = () =>
    confirm(() => remove.mutate(test?.id ?? ""), translate("deleteTestWarning"));

  const update = (index: number, change: (line: ParameterLine) => ParameterLine) =>
    setLines((current) => current.map((line, i) => (i === index ? change(line) : line)));

  const commit = (index: number) => {
    const outcome = commitLine(lines, index, newId);
    setLines(outcome.lines);
    // The name field of the last line, once the new line has been drawn.
    const last = outcome.lines.length - 1;
    if (outcome.focusLastName) requestAnimationFrame(() => nameFields.current[last]?.focus());
  };

  const setBound = (index: number, which: "min" | "max", value: Bound) =>
    update(index, (line) => ({ ...line, normal: { ...line.normal, [which]: value } }));

  return (
    <form onSubmit={submit}>
      <Group align="flex-end">
        <TextInput
          label={translate("name")}
          name="name"
          value={name}
          onChange={(event) => setName(event.currentTarget.value)}
          style={{ flex: 1 }}
          autoFocus
          data-autofocus
        />
        <NumberInput
          label={translate("price")}
          name="price"
          value={price}
          onChange={setPrice}
          step={5000}
          thousandSeparator=","
        />
      </Group>
      {/* The columns keep their widths whatever a line holds: a long choice wraps inside its
          cell instead of widening the table past the card and squeezing the names. */}
      <Table mt="md" verticalSpacing={4} layout="fixed" data-testid="parameter-lines">
        <colgroup>
          <col width="10%" />
          <col width="35%" />
          <col width="15%" />
          <col width="30%" />
          <col width="10%" />
        </colgroup>
        <Table.Tbody>
          {lines.map((line, index) => (
            <Table.Tr key={line.id} data-kind={line.fieldType} data-ready={line.ready}>
              <Table.Td w="10%">
                <ActionIcon
                  variant="light"
                  color="gray"
                  size="lg"
                  aria-label={line.fieldType}
                  onClick={() => update(index, switchKind)}
                >
                  {line.fieldType === "Numeric" ? (
                    <IconNumber size={18} />
                  ) : (
                    <IconSelect size={18} />
                  )}
                </ActionIcon>
              </Table.Td>
              <Table.Td w="35%">
                <TextInput
                  placeholder={translate("name")}
                  value={line.name}
                  ref={(element) => {
                    nameFields.current[index] = element;
                  }}
                  onChange={(event) => {
                    const text = event.currentTarget.value;
                    update(index, (l) => ({ ...l, name: text }));
                  }}
                />
              </Table.Td>
              {line.fieldType === "Numeric" ? (
                <>
                  <Table.Td w="15%">
                    {/* A unit is written left to right in every language ("10^9/L"). */}
                    <TextInput
                      dir="ltr"
                      placeholder={translate("unit")}
                      value={line.unit}
                      onChange={(event) => {
                        const text = event.currentTarget.value;
                        update(index, (l) => ({ ...l, unit: text }));
                      }}
                    />
                  </Table.Td>
                  <Table.Td w="30%">
                    <Group gap={0} wrap="nowrap">
                      <NumberInput
                        placeholder={translate("min")}
                        value={line.normal.min}
                        onChange={(value) => setBound(index, "min", value)}
                        hideControls
                        thousandSeparator=","
                        styles={{ input: { borderStartEndRadius: 0, borderEndEndRadius: 0 } }}
                      />
                      <NumberInput
                        placeholder={translate("max")}
                        value={line.normal.max}
                        onChange={(value) => setBound(index, "max", value)}
                        hideControls
                        thousandSeparator=","
                        styles={{ input: { borderStartStartRadius: 0, borderEndStartRadius: 0 } }}
                      />
                    </Group>
                  </Table.Td>
                </>
              ) : (
                <Table.Td colSpan={2} w="45%">
                  <TagsInput
                    value={line.choices}
                    onChange={(choices) => update(index, (l) => ({ ...l, choices }))}
                    splitChars={[","]}
                    acceptValueOnBlur
                    classNames={{ pill: classes.choicePill }}
                  />
                </Table.Td>
              )}
              <Table.Td w="10%">
                {line.ready ? (
                  <ActionIcon
                    color="red"
                    size="lg"
                    aria-label="remove"
                    onClick={() => setLines((current) => current.filter((_, i) => i !== index))}
                  >
                    <IconTrash size={18} />
                  </ActionIcon>
                ) : (
                  <ActionIcon
                    color="blue"
                    size="lg"
                    aria-label="add"
                    // A click must not focus the button first: the focus alone commits a
                    // numeric line (Tab from its last field), and the click would then land
                    // on the committed line's remove button.
                    onMouseDown={(event) => event.preventDefault()}
                    onFocus={() => {
                      if (line.fieldType === "Numeric") commit(index);
                    }}
                    onClick={() => commit(index)}
                  >
                    <IconPlus size={18} />
                  </ActionIcon>
                )}
              </Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
      <Group mt="md" wrap="nowrap">
        <ActionIcon color="gray" size={36} aria-label="delete" onClick={askDelete}>
          <IconTrash size={20} />
        </ActionIcon>
        <Button
          type="submit"
          fullWidth
          leftSection={<IconCheck size={18} />}
          loading={save.isPending}
        >
          {translate("save")}
        </Button>
      </Group>
    </form>
  );
}
