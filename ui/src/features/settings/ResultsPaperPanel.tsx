import { ActionIcon, Box, Button, Group, Stack } from "@mantine/core";
import { IconPencil, IconPrinter } from "@tabler/icons-react";
import { useAtomValue } from "jotai";
import { useMemo, useState } from "react";

import { a4Width, previewScale } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";
import { samplePatient, sampleVisit } from "@/print/sample";
import { SamplePreview } from "@/print/SamplePreview";
import { usePrintVisit } from "@/print/usePrintVisit";
import { printPaperSettingsAtom } from "@/state/atoms";

import { PaperDesigner } from "./PaperDesigner";
import { type PaperForm, paperForm } from "./paperForm";

// The results paper: the stored layout on the sample visit, a button that prints the sample, and
// the designer. The designer's form starts from the stored settings when the page is shown and
// keeps its edits while the page stays shown, also when the designer is closed unsaved.
export function ResultsPaperPanel() {
  const translate = useTranslator();
  const stored = useAtomValue(printPaperSettingsAtom);
  const printVisit = usePrintVisit();
  const [form, setForm] = useState<PaperForm>(() => paperForm(stored));
  const [editing, setEditing] = useState(false);
  const visit = useMemo(() => sampleVisit(), []);

  return (
    <Stack align="center" data-results-paper>
      <Group wrap="nowrap" w={a4Width * previewScale}>
        <ActionIcon
          size="lg"
          variant="light"
          aria-label={translate("print")}
          onClick={() => printVisit(sampleVisit(), samplePatient.name, "")}
          data-print-sample
        >
          <IconPrinter size={20} />
        </ActionIcon>
        <Button fullWidth leftSection={<IconPencil size={18} />} onClick={() => setEditing(true)}>
          {translate("edit")}
        </Button>
      </Group>
      <Box data-paper-preview="page">
        <SamplePreview settings={stored} visit={visit} />
      </Box>
      <PaperDesigner
        opened={editing}
        onClose={() => setEditing(false)}
        form={form}
        onChange={setForm}
        stored={stored}
        visit={visit}
      />
    </Stack>
  );
}
