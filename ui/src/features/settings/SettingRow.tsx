import { Box, SimpleGrid } from "@mantine/core";
import type { ReactNode } from "react";

// A setting: its label over a small gray description, then its control.
export function SettingRow({
  label,
  description,
  children,
}: {
  label: string;
  description: string;
  children: ReactNode;
}) {
  return (
    <SimpleGrid cols={3} style={{ alignItems: "center" }}>
      <Box>
        <Box fw={500}>{label}</Box>
        <Box c="gray" fz="sm">
          {description}
        </Box>
      </Box>
      <Box style={{ gridColumn: "span 2" }}>{children}</Box>
    </SimpleGrid>
  );
}
