import { Box, Paper, Tabs } from "@mantine/core";
import {
  IconDatabase,
  IconPrinter,
  IconSettings,
  IconStethoscope,
  IconUser,
} from "@tabler/icons-react";
import { useState } from "react";

import { PageLayout } from "@/components/layout/PageLayout";
import { useTranslator } from "@/i18n/I18nProvider";

import { AccountPanel } from "./AccountPanel";
import { DataPanel } from "./DataPanel";
import { DoctorsPanel } from "./DoctorsPanel";
import { GeneralPanel } from "./GeneralPanel";
import { ResultsPaperPanel } from "./ResultsPaperPanel";

const tabs = [
  { value: "general", label: "general", icon: IconSettings },
  { value: "account", label: "account", icon: IconUser },
  { value: "results-paper", label: "resultsPaper", icon: IconPrinter },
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
          {/* Tabs and panel in the proportion 5 : 19, but the tabs' column never narrower than
              its longest word: on a narrow window its labels wrap between words and the pills
              stay inside their box, clear of the panel beside them. */}
          <Box
            w="100%"
            style={{
              display: "grid",
              gridTemplateColumns: "minmax(min-content, 5fr) minmax(0, 19fr)",
              gap: 16,
              alignItems: "start",
            }}
          >
            <Paper withBorder p="xs">
              <Tabs.List w="100%" style={{ gap: 4, flexWrap: "nowrap" }}>
                {tabs.map(({ value, label, icon: Icon }) => (
                  <Tabs.Tab
                    key={value}
                    value={value}
                    leftSection={<Icon size={18} />}
                    style={{ whiteSpace: "normal", lineHeight: 1.3 }}
                    styles={{ tabLabel: { textAlign: "start" } }}
                  >
                    {translate(label)}
                  </Tabs.Tab>
                ))}
              </Tabs.List>
            </Paper>
            <Box style={{ minWidth: 0 }}>
              <Tabs.Panel value="general">
                <GeneralPanel />
              </Tabs.Panel>
              <Tabs.Panel value="account">
                <AccountPanel />
              </Tabs.Panel>
              <Tabs.Panel value="results-paper">
                <ResultsPaperPanel />
              </Tabs.Panel>
              <Tabs.Panel value="doctors">
                <DoctorsPanel />
              </Tabs.Panel>
              <Tabs.Panel value="dataAndBackup">
                <DataPanel />
              </Tabs.Panel>
            </Box>
          </Box>
        </Tabs>
      </Box>
    </PageLayout>
  );
}
