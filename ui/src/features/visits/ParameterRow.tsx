import { Badge, Button, Group, Modal, NumberInput, Select, Table } from "@mantine/core";
import { IconCheck, IconTimeline } from "@tabler/icons-react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";

import { commands } from "@/api/commands";
import { visitQuery } from "@/api/queries";
import type { Range, VisitTestParameter } from "@/bindings";
import { formatNumber } from "@/components/format/number";
import { useTranslator } from "@/i18n/I18nProvider";

import { visitSaveKey } from "./saves";
import { numericValueText } from "./visitRules";

type Parameter = VisitTestParameter<Range, string[]>;

// One parameter of a test on the visit: its result, and for numbers the normal range of this
// visit. The row keeps what was typed across refetches of the visit; a result is written when
// its field is left.
export function ParameterRow({ parameter }: { parameter: Parameter }) {
  const translate = useTranslator();
  const queryClient = useQueryClient();
  const [value, setValue] = useState(parameter.value);
  const [range, setRange] = useState<{ min: number | string; max: number | string }>(
    parameter.normal,
  );
  const [rangeOpen, setRangeOpen] = useState(false);
  // The range dialog is mounted at its first opening rather than with every row: even closed,
  // a dialog holds a node of its own in the document and its providers. It is mounted closed
  // first, so that it opens with its transition.
  const [rangeMounted, setRangeMounted] = useState(false);
  const openRange = () => {
    setRangeMounted(true);
    requestAnimationFrame(() => setRangeOpen(true));
  };

  const saveValue = useMutation({
    mutationKey: visitSaveKey,
    mutationFn: () => commands.visitsSetParameterValue(parameter.id, value),
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: visitQuery.all });
    },
  });
  const saveRange = useMutation({
    // An empty or unfinished bound goes as typed: the back end refuses it and the dialog stays.
    mutationFn: () => commands.visitsSetParameterNormal(parameter.id, range as Range),
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: visitQuery.all });
      setRangeOpen(false);
    },
  });

  if (parameter.fieldType === "Numeric") {
    return (
      <Table.Tr data-parameter={parameter.name}>
        <Table.Td>{parameter.name}</Table.Td>
        <Table.Td>
          <NumberInput
            aria-label={parameter.name}
            hideControls
            thousandSeparator=","
            // A result's text is kept as typed, trailing zeros included ("0.50" is not "0.5"):
            // leaving the field must not rewrite it as a number.
            trimLeadingZeroesOnBlur={false}
            placeholder={translate("value")}
            value={value}
            onChange={(next) => setValue(numericValueText(next))}
            onBlur={() => saveValue.mutate()}
          />
        </Table.Td>
        <Table.Td>
          <Button
            size="xs"
            variant="light"
            color="indigo"
            leftSection={<IconTimeline size={16} />}
            onClick={openRange}
          >
            {`${formatNumber(parameter.normal.min)} - ${formatNumber(parameter.normal.max)}`}
          </Button>
          {rangeMounted && (
            <Modal opened={rangeOpen} onClose={() => setRangeOpen(false)} withCloseButton={false}>
              <form
                onSubmit={(event) => {
                  event.preventDefault();
                  saveRange.mutate();
                }}
              >
                <Group grow align="end">
                  <NumberInput
                    label={translate("min")}
                    hideControls
                    thousandSeparator=","
                    value={range.min}
                    onChange={(min) => setRange((r) => ({ ...r, min }))}
                  />
                  <NumberInput
                    label={translate("max")}
                    hideControls
                    thousandSeparator=","
                    value={range.max}
                    onChange={(max) => setRange((r) => ({ ...r, max }))}
                  />
                </Group>
                <Button
                  type="submit"
                  mt="md"
                  leftSection={<IconCheck size={16} />}
                  loading={saveRange.isPending}
                >
                  {translate("save")}
                </Button>
              </form>
            </Modal>
          )}
        </Table.Td>
        <Table.Td>
          {/* A unit is written left to right in every language ("10^9/L"), and in the letter
              case it was stored in: the kit's badge capitals would read "µmol/L" as "ΜMOL/L"
              and "mIU/mL" as "MIU/ML". */}
          <Badge variant="light" color="blue" dir="ltr" tt="none">
            {parameter.unit}
          </Badge>
        </Table.Td>
      </Table.Tr>
    );
  }
  if (parameter.fieldType === "Choices") {
    return (
      <Table.Tr data-parameter={parameter.name}>
        <Table.Td>{parameter.name}</Table.Td>
        <Table.Td>
          <Select
            aria-label={parameter.name}
            data={[...new Set(parameter.choices)]}
            placeholder={translate("value")}
            value={value === "" ? null : value}
            allowDeselect={false}
            onChange={(next) => {
              if (next !== null) setValue(next);
            }}
            onBlur={() => saveValue.mutate()}
          />
        </Table.Td>
        <Table.Td />
        <Table.Td />
      </Table.Tr>
    );
  }
  return null;
}
