import { Alert, Badge, Box, Group, Kbd, Table, Text, Title } from "@mantine/core";
import { IconArrowDownRight, IconArrowUpRight, IconCircleDashed, IconCircleDot, IconNote } from "@tabler/icons-react";

import type { Range, VisitTestParameter } from "@/bindings";
import { useTranslator } from "@/i18n/I18nProvider";
import { resultMark } from "./marks";
import { resultRowHeight, testHeadHeight, type SheetBlock } from "./sheets";

type Parameter = VisitTestParameter<Range, string[]>;

function Value({ parameter }: { parameter: Parameter }) {
  const mark = resultMark(parameter);
  if (mark === "none") {
    return (
      <Text fz={20} c="dark.6">
        {parameter.value}
      </Text>
    );
  }
  const out = mark === "above" || mark === "below";
  return (
    <Group gap={6} wrap="nowrap" data-mark={mark}>
      <Text fz={20} fw={500} c={out ? "red" : "dark.6"}>
        {parameter.value}
      </Text>
      {mark === "above" && <IconArrowUpRight size={20} color="var(--mantine-color-red-6)" />}
      {mark === "below" && <IconArrowDownRight size={20} color="var(--mantine-color-red-6)" />}
      {mark === "within" && <IconCircleDot size={18} color="var(--mantine-color-gray-6)" />}
    </Group>
  );
}

// One sheet's share of a visit's results: test blocks (a test that goes on from the sheet
// before repeats its heading) and the visit's note.
export function VisitResults({ blocks }: { blocks: SheetBlock[] }) {
  const translate = useTranslator();
  return (
    <Box>
      {blocks.map((block, i) =>
        block.kind === "note" ? (
          <Alert key={`note-${i}`} color="blue" variant="light" title={translate("note")} icon={<IconNote />}>
            <Text style={{ whiteSpace: "pre-wrap" }}>{block.text}</Text>
          </Alert>
        ) : (
          <Box key={`${block.name}-${i}`}>
            <Group gap={8} h={testHeadHeight - resultRowHeight} wrap="nowrap" align="center">
              <IconCircleDashed size={20} />
              <Title order={4}>{block.name}</Title>
            </Group>
            <Table withRowBorders withColumnBorders withTableBorder bg="transparent" style={{ borderRadius: 8 }} layout="fixed">
              <Table.Thead>
                <Table.Tr h={resultRowHeight}>
                  <Table.Th w="45%">{translate("name")}</Table.Th>
                  <Table.Th w="20%">{translate("value")}</Table.Th>
                  <Table.Th w="15%">{translate("unit")}</Table.Th>
                  <Table.Th w="20%">{translate("normal")}</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {block.rows.map((p) => (
                  <Table.Tr key={p.id} h={resultRowHeight}>
                    <Table.Td>
                      <Text fz={20} fw={500} lineClamp={1}>
                        {p.name}
                      </Text>
                    </Table.Td>
                    <Table.Td>
                      <Value parameter={p} />
                    </Table.Td>
                    <Table.Td>{p.fieldType === "Numeric" && p.unit !== "" && <Kbd size="xs">{p.unit}</Kbd>}</Table.Td>
                    <Table.Td>
                      {p.fieldType === "Numeric" && (
                        <Badge size="lg" variant="light">
                          {`${p.normal.min} - ${p.normal.max}`}
                        </Badge>
                      )}
                    </Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </Box>
        ),
      )}
    </Box>
  );
}
