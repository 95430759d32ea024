import { Grid, Paper } from "@mantine/core";
import type { ReactNode } from "react";

// A bordered panel 18rem high: a chart in the wider cell, a stat list in the narrower one.
export function StatisticsPanel({ chart, stats }: { chart: ReactNode; stats: ReactNode }) {
  return (
    <Paper withBorder p="sm" h="18rem">
      <Grid columns={12} gap="md" align="center" h="100%">
        <Grid.Col span={8}>{chart}</Grid.Col>
        <Grid.Col span={4}>{stats}</Grid.Col>
      </Grid>
    </Paper>
  );
}
