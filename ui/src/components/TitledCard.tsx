import { Box, Group, Paper, ThemeIcon, Title } from "@mantine/core";
import type { ReactNode } from "react";

// A page's heading card: icon and title at the start, optional content at the end.
export function TitledCard({
  icon,
  label,
  children,
}: {
  icon: ReactNode;
  label: string;
  children?: ReactNode;
}) {
  return (
    <Paper
      withBorder
      p="sm"
      style={{ display: "grid", gridTemplateColumns: "1fr auto", alignItems: "center" }}
    >
      <Group gap="xs">
        <ThemeIcon variant="transparent" size="lg" color="gray">
          {icon}
        </ThemeIcon>
        <Title order={4} fz="lg" c="gray.7">
          {label}
        </Title>
      </Group>
      {children !== undefined && <Box style={{ alignSelf: "center" }}>{children}</Box>}
    </Paper>
  );
}
