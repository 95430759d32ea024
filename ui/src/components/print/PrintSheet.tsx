import { Box, Divider, Group, Image, Stack, Text, Title } from "@mantine/core";
import { IconAlertSquare, IconCalendar, IconMapPin, IconPhone, IconStethoscope, IconUser, IconViewfinder } from "@tabler/icons-react";
import dayjs from "dayjs";
import { useEffect, useRef, useState, type ReactNode } from "react";

import type { Patient, PrintPaperSettings, VisitTest } from "@/bindings";
import { a4Height, a4Width } from "@/config/constants";
import { ageText } from "@/components/format/age";
import { genderLabel } from "@/components/format/codeLabels";
import { useTranslator } from "@/i18n/I18nProvider";
import { closeWindow, localFileUrl, printWindow } from "@/platform";
import {
  footerHeight,
  footerItems,
  headerHeight,
  pageNumberHeight,
  patientBlockHeight,
  resultsCapacity,
  sheetLayout,
  sheetPadding,
  topMargin,
} from "./layout";
import classes from "./PrintSheet.module.css";
import { splitIntoSheets } from "./sheets";
import { VisitResults } from "./VisitResults";

export type PrintSheetProps = {
  settings: PrintPaperSettings;
  patient: Patient;
  doctorName: string;
  tests: VisitTest[];
  note: string;
  print?: boolean;
  onAfterPrint?: () => void;
};

const printDelayMs = 100;

// The font of a settings' family name; "DEFAULT" names none. Only ever a style value.
function fontFamily(name: string): string | undefined {
  return name === "DEFAULT" || name === "" ? undefined : JSON.stringify(name);
}

function Header({ s }: { s: PrintPaperSettings }) {
  return (
    <Group dir="rtl" bg="gray.8" p={20} gap={16} h={headerHeight} wrap="nowrap" style={{ flex: "none" }}>
      <Image src="/logo.svg" w={160} h={160} alt="" style={{ flex: "none" }} />
      <Stack gap={4} style={{ minWidth: 0 }}>
        <Title order={1} c="white" fz={s.nameFontSize} ff={fontFamily(s.nameFontFamily)}>
          {s.name}
        </Title>
        <Text c="white" fz={s.descriptionFontSize} ff={fontFamily(s.descriptionFontFamily)}>
          {s.description}
        </Text>
      </Stack>
    </Group>
  );
}

function Footer({ s }: { s: PrintPaperSettings }) {
  const icons = { address: IconMapPin, phoneNumber: IconPhone, note: IconAlertSquare };
  return (
    <Stack
      dir="rtl"
      gap={0}
      bg="gray.0"
      p={16}
      h={footerHeight(s)}
      style={{ flex: "none", border: "1px solid var(--mantine-color-gray-4)", borderRadius: 8 }}
    >
      {footerItems(s).map((item) => {
        const Icon = icons[item];
        return (
          <Group key={item} gap={8} h={30} wrap="nowrap">
            <Icon size={18} color="var(--mantine-primary-color-filled)" />
            {/* A phone number reads left to right also in the right-to-left footer, where its
                digit groups would otherwise come out in reverse order. */}
            <Text c="dark.6" lineClamp={1} dir={item === "phoneNumber" ? "ltr" : undefined}>
              {s[item]}
            </Text>
          </Group>
        );
      })}
    </Stack>
  );
}

function PatientItem({ icon, label, value, color }: { icon: ReactNode; label: string; value: string; color: string }) {
  return (
    <Group h={44} gap={8} wrap="nowrap" style={{ borderBottom: "1px solid var(--mantine-color-gray-3)" }}>
      <Box c={color} style={{ display: "flex" }}>
        {icon}
      </Box>
      <Text c={color} fw={700} ff="Almarai">
        {label}
      </Text>
      <Text c="dark.6" fw={700} ff="Almarai" lineClamp={1}>
        {value}
      </Text>
    </Group>
  );
}

function PatientBlock({ s, patient, doctorName }: { s: PrintPaperSettings; patient: Patient; doctorName: string }) {
  const arabic = useTranslator("ar");
  const color = s.brandColor;
  return (
    <Box
      dir="rtl"
      mt={12}
      p={12}
      bg="gray.1"
      h={patientBlockHeight(doctorName) - 12}
      style={{ flex: "none", border: "1px solid var(--mantine-color-gray-4)", borderRadius: 8, position: "relative" }}
    >
      {doctorName !== "" && (
        <Group h={36} gap={8} wrap="nowrap" data-doctor-row>
          <IconStethoscope color={color} />
          <Text ff="Almarai" fw={800} fz={20}>
            {doctorName}
          </Text>
        </Group>
      )}
      <Divider my={8} />
      <Box dir="ltr" style={{ display: "grid", gridTemplateColumns: "1fr 1fr", columnGap: 16 }}>
        <PatientItem color={color} icon={<IconUser size={18} />} label="Name" value={patient.name} />
        <PatientItem color={color} icon={<IconViewfinder size={18} />} label="Age" value={ageText(arabic, patient.birthDate)} />
        <PatientItem color={color} icon={<Text fw={900}>G</Text>} label="Gender" value={genderLabel(arabic, patient.gender)} />
        <PatientItem color={color} icon={<IconCalendar size={18} />} label="Date" value={dayjs().format("YYYY-MM-DD")} />
      </Box>
    </Box>
  );
}

function Template({ path }: { path: string }) {
  const [failed, setFailed] = useState(false);
  if (path === "" || failed) return null;
  return <img className={classes.template} src={localFileUrl(path)} alt="" onError={() => setFailed(true)} />;
}

// The printout: one A4 sheet, or more when the results do not fit one, each with the layout's
// frame, the patient block and its number. In print mode the sheets show only on paper and
// the print dialog opens once, shortly after they are first shown; when it ends, printed or
// cancelled, the window closes itself. Out of print mode (a preview) nothing prints or closes.
export function PrintSheet({ settings: s, patient, doctorName, tests, note, print = true, onAfterPrint }: PrintSheetProps) {
  const layout = sheetLayout(s.mode);
  const sheets = splitIntoSheets(tests, note, resultsCapacity(s, doctorName));
  const afterPrint = useRef(onAfterPrint);
  afterPrint.current = onAfterPrint;

  useEffect(() => {
    if (!print) return;
    const timer = window.setTimeout(() => {
      void printWindow()
        .catch(() => undefined)
        .then(() => closeWindow())
        .catch(() => undefined)
        .then(() => afterPrint.current?.());
    }, printDelayMs);
    return () => window.clearTimeout(timer);
  }, [print]);

  return (
    <Box className={print ? classes.printOnly : undefined} data-printout>
      {sheets.map((blocks, i) => (
        <Box
          key={i}
          className={classes.sheet}
          w={a4Width}
          h={a4Height}
          p={sheetPadding}
          data-sheet={i + 1}
          style={{ display: "flex", flexDirection: "column" }}
        >
          {layout === "Predesigned" && <Template path={s.templatePath} />}
          <Box
            style={{
              position: "relative",
              flex: 1,
              minHeight: 0,
              display: "flex",
              flexDirection: "column",
              borderRadius: layout === "Base" ? 12 : undefined,
              overflow: "hidden",
            }}
          >
            {layout === "Base" ? <Header s={s} /> : <Box h={topMargin(s)} style={{ flex: "none" }} />}
            <PatientBlock s={s} patient={patient} doctorName={doctorName} />
            <Box mt={16} style={{ flex: 1, minHeight: 0, overflow: "hidden" }}>
              <VisitResults blocks={blocks} />
            </Box>
            {layout === "Base" && (
              <Box mt={16} style={{ flex: "none" }}>
                <Footer s={s} />
              </Box>
            )}
          </Box>
          <Text h={pageNumberHeight} ta="center" c="dimmed" fz="sm" pt={6} style={{ flex: "none", position: "relative" }} dir="ltr">
            {`${i + 1} / ${sheets.length}`}
          </Text>
        </Box>
      ))}
    </Box>
  );
}
