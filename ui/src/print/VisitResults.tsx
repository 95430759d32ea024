import { Alert, Badge, Box, Group, Kbd, Table, Text, Title } from "@mantine/core";
import {
  IconArrowDownRight,
  IconArrowUpRight,
  IconCircleDashed,
  IconCircleDot,
  IconNote,
} from "@tabler/icons-react";
import type { CSSProperties } from "react";

import type { Range, VisitTestParameter } from "@/bindings";
import { useTranslator } from "@/i18n/I18nProvider";

import { resultMark } from "./marks";
import type { SheetBlock } from "./sheets";

type Parameter = VisitTestParameter<Range, string[]>;

// Every text of the printout wraps within its place, also inside a word without spaces: nothing
// is cut off.
export const wrapText: CSSProperties = { overflowWrap: "anywhere", minWidth: 0 };

const headingHeight = 36;
const rowHeight = 40;

function Value({ parameter }: { parameter: Parameter }) {
  const mark = resultMark(parameter);
  if (mark === "none") {
    return (
      <Text fz={20} c="dark.6" style={wrapText}>
        {parameter.value}
      </Text>
    );
  }
  const out = mark === "above" || mark === "below";
  return (
    <Group gap={6} wrap="nowrap" data-mark={mark}>
      <Text fz={20} fw={500} c={out ? "red" : "dark.6"} style={wrapText}>
        {parameter.value}
      </Text>
      <Box style={{ flex: "none", display: "flex" }}>
        {mark === "above" && <IconArrowUpRight size={20} color="var(--mantine-color-red-6)" />}
        {mark === "below" && <IconArrowDownRight size={20} color="var(--mantine-color-red-6)" />}
        {mark === "within" && <IconCircleDot size={18} color="var(--mantine-color-gray-6)" />}
      </Box>
    </Group>
  );
}

// The note's text, one block per paragraph: the sheet measures its lines and may split it
// between two of them. An empty paragraph keeps its line.
function NoteText({ text }: { text: string }) {
  return (
    <Box data-note-text>
      {text.split("\n").map((paragraph, i) => (
        <Text key={i} data-note-paragraph style={{ ...wrapText, whiteSpace: "pre-wrap" }}>
          {paragraph === "" ? "\u00a0" : paragraph}
        </Text>
      ))}
    </Box>
  );
}

// One sheet's share of a visit's results: test blocks (a test that goes on from the sheet
// before repeats its heading) and the visit's note, or its share. The elements the sheet
// measures carry data attributes.
export function VisitResults({ blocks }: { blocks: SheetBlock[] }) {
  const translate = useTranslator();
  return (
    <Box>
      {blocks.map((block, i) =>
        block.kind === "note" ? (
          <Alert
            key={`note-${i}`}
            color="blue"
            variant="light"
            title={translate("note")}
            icon={<IconNote />}
            // The note's box is as wide as the sheet whatever its text: the kit's body would
            // otherwise take the width the engine gives a long right-to-left text with a run of
            // dots at its end (wider than the sheet), and the lines would run out of the box.
            styles={{ body: { minWidth: 0 } }}
            data-note
          >
            <NoteText text={block.text} />
          </Alert>
        ) : (
          <Box key={`${block.name}-${i}`} data-test-block>
            <Group gap={8} mih={headingHeight} py={4} wrap="nowrap" align="center">
              <IconCircleDashed size={20} style={{ flex: "none" }} />
              <Title order={4} style={wrapText}>
                {block.name}
              </Title>
            </Group>
            <Table
              withRowBorders
              withColumnBorders
              withTableBorder
              bg="transparent"
              style={{ borderRadius: 8 }}
              layout="fixed"
            >
              <Table.Thead>
                <Table.Tr h={rowHeight}>
                  <Table.Th w="45%" style={wrapText}>
                    {translate("name")}
                  </Table.Th>
                  <Table.Th w="20%" style={wrapText}>
                    {translate("value")}
                  </Table.Th>
                  <Table.Th w="15%" style={wrapText}>
                    {translate("unit")}
                  </Table.Th>
                  <Table.Th w="20%" style={wrapText}>
                    {translate("normal")}
                  </Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {block.rows.map((p) => (
                  <Table.Tr key={p.id} h={rowHeight} data-row>
                    <Table.Td>
                      <Text fz={20} fw={500} style={wrapText}>
                        {p.name}
                      </Text>
                    </Table.Td>
                    <Table.Td>
                      <Value parameter={p} />
                    </Table.Td>
                    <Table.Td>
                      {p.fieldType === "Numeric" && p.unit !== "" && (
                        // Left to right in every language, as on the visit screen: an Arabic
                        // sheet would otherwise print "10^9/L" as "L/9^10".
                        <Kbd
                          dir="ltr"
                          size="xs"
                          style={{ ...wrapText, display: "inline-block", maxWidth: "100%" }}
                        >
                          {p.unit}
                        </Kbd>
                      )}
                    </Table.Td>
                    <Table.Td>
                      {p.fieldType === "Numeric" && (
                        <Badge
                          size="lg"
                          variant="light"
                          maw="100%"
                          h="auto"
                          styles={{
                            root: { lineHeight: 1.4, paddingBlock: 2 },
                            label: {
                              ...wrapText,
                              whiteSpace: "normal",
                              overflow: "visible",
                              textOverflow: "clip",
                            },
                          }}
                        >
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
