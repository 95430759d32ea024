import { PieChart } from "@mantine/charts";
import { Box, ColorSwatch, Text } from "@mantine/core";

import type { Common } from "@/bindings";
import { AfterPaint } from "@/components/AfterPaint";
import { formatNumber } from "@/components/format/number";

// Entries take their colour by position: blue, red, orange, and blue again for any further one.
const colors = ["blue.6", "red.6", "orange.6"];
// The pie's width and height, in pixels (the kit's own default).
const pieSize = 160;

function colorAt(index: number): string {
  return colors[index] ?? colors[0];
}

// The most used tests: a pie beside its title and legend.
export function MostCommonChart({ title, entries }: { title: string; entries: Common[] }) {
  const data = entries.map((entry, index) => ({
    name: entry.name,
    value: entry.count,
    color: colorAt(index),
  }));
  return (
    <Box
      style={{
        display: "grid",
        gridTemplateColumns: "minmax(0, 1fr) minmax(0, 1fr)",
        alignItems: "center",
      }}
    >
      <Box style={{ display: "flex", justifyContent: "center" }}>
        <AfterPaint height={pieSize}>
          <PieChart size={pieSize} data={data} pieProps={{ isAnimationActive: false }} />
        </AfterPaint>
      </Box>
      <div>
        <Text fw={600} fz="lg" c="gray.7">
          {title}
        </Text>
        <Box mt="xl" data-testid="most-common-legend">
          {data.map((entry, index) => (
            <Box
              key={index}
              style={{
                display: "grid",
                gridTemplateColumns: "14px minmax(0, 1fr) auto",
                gap: "var(--mantine-spacing-xs)",
                alignItems: "center",
              }}
            >
              <ColorSwatch
                size={14}
                color={`var(--mantine-color-${entry.color.replace(".", "-")})`}
              />
              <Text truncate="end">{entry.name}</Text>
              <Text fw={600}>{formatNumber(entry.value)}</Text>
            </Box>
          ))}
        </Box>
      </div>
    </Box>
  );
}
