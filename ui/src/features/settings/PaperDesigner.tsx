import {
  ActionIcon,
  Box,
  Button,
  ColorInput,
  Divider,
  Flex,
  Group,
  Input,
  Modal,
  NumberInput,
  SegmentedControl,
  Select,
  SimpleGrid,
  Stack,
  Textarea,
  TextInput,
} from "@mantine/core";
import {
  IconCheck,
  IconEye,
  IconMapPin,
  IconNote,
  IconPhone,
  IconUpload,
} from "@tabler/icons-react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { type FormEvent, type ReactNode, useMemo } from "react";

import { commands } from "@/api/commands";
import { printPaperSettingsQuery } from "@/api/queries";
import type { PrintPaperSettings, VisitFull } from "@/bindings";
import { useNotify } from "@/components/notify";
import { footerHeight } from "@/config/constants";
import type { DictionaryKey } from "@/i18n/dictionary";
import { useTranslator } from "@/i18n/I18nProvider";
import { openFileDialog } from "@/platform";
import { SamplePreview } from "@/print/SamplePreview";

import {
  fontFamilies,
  type PaperForm,
  paperModes,
  previewSettings,
  settingsToSave,
  templateFilters,
} from "./paperForm";

type Props = {
  opened: boolean;
  onClose: () => void;
  form: PaperForm;
  onChange: (update: (form: PaperForm) => PaperForm) => void;
  stored: PrintPaperSettings;
  visit: VisitFull;
};

const modeLabels: Record<(typeof paperModes)[number], DictionaryKey> = {
  Base: "base",
  Predesigned: "predesigned",
  Designless: "designless",
};

function Section({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Stack gap={6}>
      <Input.Label>{label}</Input.Label>
      {children}
    </Stack>
  );
}

// A footer line: its text, and an eye that says whether the printout shows it.
function FooterLine({
  icon,
  label,
  value,
  shown,
  onText,
  onToggle,
  name,
}: {
  icon: ReactNode;
  label: string;
  value: string;
  shown: boolean;
  onText: (text: string) => void;
  onToggle: () => void;
  name: string;
}) {
  const translate = useTranslator();
  return (
    <Group gap={8} wrap="nowrap">
      <TextInput
        style={{ flex: 1 }}
        leftSection={icon}
        placeholder={label}
        aria-label={label}
        value={value}
        onChange={(event) => onText(event.currentTarget.value)}
        data-paper-field={name}
      />
      <ActionIcon
        size="lg"
        variant="light"
        color={shown ? "green" : "gray"}
        aria-pressed={shown}
        aria-label={translate("showOnPaper", label)}
        onClick={onToggle}
        data-paper-toggle={name}
      >
        <IconEye size={18} />
      </ActionIcon>
    </Group>
  );
}

// The results-paper designer: the form beside a live preview of what it gives. Saving stores
// every member; the upload stores a template at once and the previews then draw it with the
// form's unsaved values.
export function PaperDesigner({ opened, onClose, form, onChange, stored, visit }: Props) {
  const translate = useTranslator();
  const notify = useNotify();
  const queryClient = useQueryClient();
  const rereadSettings = () =>
    queryClient.invalidateQueries({ queryKey: printPaperSettingsQuery.all });

  const set = <K extends keyof PaperForm>(key: K, value: PaperForm[K]) =>
    onChange((current) => ({ ...current, [key]: value }));
  const toggle = (key: "showAddress" | "showPhoneNumber" | "showNote") =>
    onChange((current) => ({ ...current, [key]: !current[key] }));

  const save = useMutation({
    mutationFn: (data: PrintPaperSettings) => commands.setPrintPaperSettings(data),
    onSuccess: async () => {
      notify.success(translate("printPaperSettingsUpdated"));
      onClose();
      await rereadSettings();
    },
  });

  // A cancelled dialog uploads nothing; the settings are read again either way.
  const upload = useMutation({
    mutationFn: async () => {
      const path = await openFileDialog({ filters: templateFilters(translate("image")) });
      if (path !== null) await commands.uploadTemplate(path);
    },
    onSettled: rereadSettings,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.mutate(settingsToSave(form));
  };

  const fontChoices = fontFamilies.map((value) => ({
    value,
    label: value === "DEFAULT" ? translate("defaultFont") : value,
  }));
  // The same settings object until the form or the stored settings change: the preview measures
  // its sheets again only then.
  const preview = useMemo(() => previewSettings(stored, form), [stored, form]);

  return (
    <Modal
      opened={opened}
      onClose={onClose}
      fullScreen
      closeOnClickOutside={false}
      title={translate("customizePrintPaper")}
      // The window's footer strip stays over the modal: the last field scrolls clear of it.
      styles={{ body: { paddingBottom: footerHeight + 16 } }}
    >
      <Flex gap="md" wrap="wrap" align="flex-start" justify="center" data-paper-designer>
        <Box component="form" onSubmit={submit} px={60} style={{ flex: "1 1 360px", minWidth: 0 }}>
          <Stack>
            <SegmentedControl
              value={form.mode}
              onChange={(mode) => set("mode", mode)}
              data={paperModes.map((value) => ({ value, label: translate(modeLabels[value]) }))}
              data-paper-mode
            />
            <Stack gap={8}>
              <TextInput
                label={translate("name")}
                value={form.name}
                onChange={(event) => set("name", event.currentTarget.value)}
                data-paper-field="name"
              />
              <Group gap={8} wrap="nowrap" grow>
                <Select
                  aria-label={translate("font")}
                  data={fontChoices}
                  value={form.nameFontFamily}
                  allowDeselect={false}
                  onChange={(value) => value !== null && set("nameFontFamily", value)}
                />
                <NumberInput
                  aria-label={translate("fontSize")}
                  hideControls
                  allowDecimal={false}
                  value={form.nameFontSize}
                  onChange={(value) => set("nameFontSize", value)}
                  data-paper-field="nameFontSize"
                />
              </Group>
              <ColorInput
                aria-label={translate("brandColor")}
                format="hex"
                withEyeDropper={false}
                value={form.brandColor}
                onChange={(value) => set("brandColor", value)}
                data-paper-field="brandColor"
              />
            </Stack>
            <Section label={translate("description")}>
              <SimpleGrid cols={12} spacing={8} style={{ alignItems: "stretch" }}>
                <Textarea
                  style={{ gridColumn: "span 8" }}
                  styles={{ wrapper: { height: "100%" }, input: { height: "100%" } }}
                  aria-label={translate("description")}
                  value={form.description}
                  onChange={(event) => set("description", event.currentTarget.value)}
                  data-paper-field="description"
                />
                <Stack gap={8} style={{ gridColumn: "span 4" }}>
                  <Select
                    aria-label={translate("font")}
                    data={fontChoices}
                    value={form.descriptionFontFamily}
                    allowDeselect={false}
                    onChange={(value) => value !== null && set("descriptionFontFamily", value)}
                  />
                  <NumberInput
                    aria-label={translate("fontSize")}
                    hideControls
                    allowDecimal={false}
                    value={form.descriptionFontSize}
                    onChange={(value) => set("descriptionFontSize", value)}
                    data-paper-field="descriptionFontSize"
                  />
                </Stack>
              </SimpleGrid>
            </Section>
            <Section label={translate("footer")}>
              <FooterLine
                name="address"
                icon={<IconMapPin size={18} />}
                label={translate("address")}
                value={form.address}
                shown={form.showAddress}
                onText={(text) => set("address", text)}
                onToggle={() => toggle("showAddress")}
              />
              <FooterLine
                name="phoneNumber"
                icon={<IconPhone size={18} />}
                label={translate("phoneNumber")}
                value={form.phoneNumber}
                shown={form.showPhoneNumber}
                onText={(text) => set("phoneNumber", text)}
                onToggle={() => toggle("showPhoneNumber")}
              />
              <FooterLine
                name="note"
                icon={<IconNote size={18} />}
                label={translate("note")}
                value={form.note}
                shown={form.showNote}
                onText={(text) => set("note", text)}
                onToggle={() => toggle("showNote")}
              />
            </Section>
            <Divider />
            <NumberInput
              label={translate("margin")}
              w={200}
              hideControls
              allowDecimal={false}
              step={25}
              value={form.margin}
              onChange={(value) => set("margin", value)}
              data-paper-field="margin"
            />
            <Section label={translate("predesigned")}>
              <Group>
                <Button
                  variant="light"
                  leftSection={<IconUpload size={18} />}
                  onClick={() => upload.mutate()}
                  data-paper-upload
                >
                  {translate("upload")}
                </Button>
              </Group>
            </Section>
            <Button type="submit" leftSection={<IconCheck size={18} />} loading={save.isPending}>
              {translate("save")}
            </Button>
          </Stack>
        </Box>
        <Box data-paper-preview="designer" style={{ flex: "none" }}>
          <SamplePreview settings={preview} visit={visit} />
        </Box>
      </Flex>
    </Modal>
  );
}
