import { Box, type MantineColor, Stack, Text, ThemeIcon } from "@mantine/core";
import type { ReactNode } from "react";

import { formatNumber } from "./format/number";

export type StatItem = {
  icon: ReactNode;
  label: string;
  number: number;
  color?: MantineColor;
};

// Figures one below the other, each with its icon on a light square in the item's colour.
export function StatList({ items }: { items: StatItem[] }) {
  return (
    <Stack gap="xs">
      {items.map((item) => (
        <Box
          key={item.label}
          p="md"
          style={{
            display: "grid",
            gridTemplateColumns: "100px 1fr",
            alignItems: "center",
            borderRadius: "var(--mantine-radius-default)",
          }}
        >
          <ThemeIcon variant="light" size={80} color={item.color ?? "primary"}>
            {item.icon}
          </ThemeIcon>
          <div>
            <Text fw={500} fz="2rem" c="gray.8">
              {formatNumber(item.number)}
            </Text>
            <Text fz="1.1rem" c="gray.6">
              {item.label}
            </Text>
          </div>
        </Box>
      ))}
    </Stack>
  );
}
