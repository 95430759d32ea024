import { Box, Grid, Paper, Tabs } from "@mantine/core";
import { IconDatabase, IconSettings, IconStethoscope, IconUser } from "@tabler/icons-react";
import { useState } from "react";

import { PageLayout } from "@/components/layout/PageLayout";
import { useTranslator } from "@/i18n/I18nProvider";
import { AccountPanel } from "./AccountPanel";
import { DataPanel } from "./DataPanel";
import { DoctorsPanel } from "./DoctorsPanel";
import { GeneralPanel } from "./GeneralPanel";

const tabs = [
  { value: "general", label: "general", icon: IconSettings },
  { value: "account", label: "account", icon: IconUser },
  { value: "doctors", label: "doctors", icon: IconStethoscope },
  { value: "dataAndBackup", label: "dataAndBackup", icon: IconDatabase },
] as const;

// Every panel is built when the page is shown and stays built; only the selected one is visible,
// so the profile, the doctors list and the forms start at once, whichever tab is selected.
export function SettingsPage() {
  const translate = useTranslator();
  const [tab, setTab] = useState<string | null>("general");
  return (
    <PageLayout>
      <Box data-screen="settings">
        <Tabs value={tab} onChange={setTab} orientation="vertical" variant="pills" keepMounted>
          <Grid columns={24} gap={16} w="100%">
            <Grid.Col span={5}>
              <Paper withBorder p="xs">
                <Tabs.List w="100%" style={{ gap: 4 }}>
                  {tabs.map(({ value, label, icon: Icon }) => (
                    <Tabs.Tab key={value} value={value} leftSection={<Icon size={18} />} styles={{ tabLabel: { textAlign: "start" } }}>
                      {translate(label)}
                    </Tabs.Tab>
                  ))}
                </Tabs.List>
              </Paper>
            </Grid.Col>
            <Grid.Col span={19}>
              <Tabs.Panel value="general">
                <GeneralPanel />
              </Tabs.Panel>
              <Tabs.Panel value="account">
                <AccountPanel />
              </Tabs.Panel>
              <Tabs.Panel value="doctors">
                <DoctorsPanel />
              </Tabs.Panel>
              <Tabs.Panel value="dataAndBackup">
                <DataPanel />
              </Tabs.Panel>
            </Grid.Col>
          </Grid>
        </Tabs>
      </Box>
    </PageLayout>
  );
}
