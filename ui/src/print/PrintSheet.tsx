import { Box, Divider, Group, Image, Stack, Text, Title } from "@mantine/core";
import {
  IconAlertSquare,
  IconCalendar,
  IconMapPin,
  IconPhone,
  IconStethoscope,
  IconUser,
  IconViewfinder,
} from "@tabler/icons-react";
import dayjs from "dayjs";
import { type ReactNode, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";

import type { Patient, PrintPaperSettings, VisitTest } from "@/bindings";
import { ageText } from "@/components/format/age";
import { genderLabel } from "@/components/format/codeLabels";
import { a4Height, a4Width } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";
import { closeWindow, localFileUrl, printWindow } from "@/platform";

import {
  footerItems,
  logoSize,
  sheetFooterLineHeight,
  sheetFooterMinHeight,
  sheetLayout,
  sheetPadding,
  topMargin,
} from "./layout";
import { measureSheet } from "./measure";
import classes from "./PrintSheet.module.css";
import { type Sheet, type SheetBlock, splitIntoSheets } from "./sheets";
import { VisitResults, wrapText } from "./VisitResults";

export type PrintSheetProps = {
  settings: PrintPaperSettings;
  patient: Patient;
  doctorName: string;
  tests: VisitTest[];
  note: string;
  print?: boolean;
  onAfterPrint?: () => void;
  // Draws each sheet in a frame of its own (the previews); by default the sheets follow each other.
  frame?: (sheet: ReactNode, index: number) => ReactNode;
};

const printDelayMs = 100;

// The font of a settings' family name; "DEFAULT" names none. Only ever a style value.
function fontFamily(name: string): string | undefined {
  return name === "DEFAULT" || name === "" ? undefined : JSON.stringify(name);
}

function SheetHeader({ s }: { s: PrintPaperSettings }) {
  return (
    <Group
      dir="rtl"
      bg="gray.8"
      p={20}
      gap={16}
      mih={logoSize + 40}
      wrap="nowrap"
      style={{ flex: "none" }}
    >
      <Image src="/logo.svg" w={logoSize} h={logoSize} alt="" style={{ flex: "none" }} />
      <Stack gap={4} style={{ minWidth: 0 }}>
        <Title
          order={1}
          c="white"
          fz={s.nameFontSize}
          ff={fontFamily(s.nameFontFamily)}
          style={wrapText}
        >
          {s.name}
        </Title>
        <Text
          c="white"
          fz={s.descriptionFontSize}
          ff={fontFamily(s.descriptionFontFamily)}
          style={{ ...wrapText, whiteSpace: "pre-wrap" }}
        >
          {s.description}
        </Text>
      </Stack>
    </Group>
  );
}

function SheetFooter({ s }: { s: PrintPaperSettings }) {
  const icons = { address: IconMapPin, phoneNumber: IconPhone, note: IconAlertSquare };
  const items = footerItems(s);
  return (
    <Stack
      dir="rtl"
      gap={0}
      bg="gray.0"
      p={16}
      mih={sheetFooterMinHeight}
      style={{ flex: "none", border: "1px solid var(--mantine-color-gray-4)", borderRadius: 8 }}
    >
      {items.map((item) => {
        const Icon = icons[item];
        return (
          <Group key={item} gap={8} mih={sheetFooterLineHeight} wrap="nowrap">
            <Icon size={18} color="var(--mantine-primary-color-filled)" style={{ flex: "none" }} />
            {/* A phone number reads left to right also in the right-to-left footer, where its
                digit groups would otherwise come out in reverse order. */}
            <Text c="dark.6" dir={item === "phoneNumber" ? "ltr" : undefined} style={wrapText}>
              {s[item]}
            </Text>
          </Group>
        );
      })}
    </Stack>
  );
}

function PatientItem({
  icon,
  label,
  value,
  color,
}: {
  icon: ReactNode;
  label: string;
  value: string;
  color: string;
}) {
  return (
    <Group
      mih={44}
      gap={8}
      wrap="nowrap"
      style={{ borderBottom: "1px solid var(--mantine-color-gray-3)" }}
    >
      <Box c={color} style={{ display: "flex", flex: "none" }}>
        {icon}
      </Box>
      <Text c={color} fw={700} ff="Almarai" style={{ flex: "none" }}>
        {label}
      </Text>
      <Text c="dark.6" fw={700} ff="Almarai" style={wrapText}>
        {value}
      </Text>
    </Group>
  );
}

function PatientBlock({
  s,
  patient,
  doctorName,
}: {
  s: PrintPaperSettings;
  patient: Patient;
  doctorName: string;
}) {
  const arabic = useTranslator("ar");
  const color = s.brandColor;
  return (
    <Box
      dir="rtl"
      mt={12}
      p={12}
      bg="gray.1"
      style={{
        flex: "none",
        border: "1px solid var(--mantine-color-gray-4)",
        borderRadius: 8,
        position: "relative",
      }}
    >
      {doctorName !== "" && (
        <Group mih={36} gap={8} wrap="nowrap" data-doctor-row>
          <IconStethoscope color={color} style={{ flex: "none" }} />
          <Text ff="Almarai" fw={800} fz={20} style={wrapText}>
            {doctorName}
          </Text>
        </Group>
      )}
      <Divider my={8} />
      <Box
        dir="ltr"
        style={{
          display: "grid",
          gridTemplateColumns: "minmax(0, 1fr) minmax(0, 1fr)",
          columnGap: 16,
        }}
      >
        <PatientItem
          color={color}
          icon={<IconUser size={18} />}
          label="Name"
          value={patient.name}
        />
        <PatientItem
          color={color}
          icon={<IconViewfinder size={18} />}
          label="Age"
          value={ageText(arabic, patient.birthDate)}
        />
        <PatientItem
          color={color}
          icon={<Text fw={900}>G</Text>}
          label="Gender"
          value={genderLabel(arabic, patient.gender)}
        />
        <PatientItem
          color={color}
          icon={<IconCalendar size={18} />}
          label="Date"
          value={dayjs().format("YYYY-MM-DD")}
        />
      </Box>
    </Box>
  );
}

function Template({ path }: { path: string }) {
  const [failed, setFailed] = useState(false);
  if (path === "" || failed) return null;
  return (
    <img
      className={classes.template}
      src={localFileUrl(path)}
      alt=""
      onError={() => setFailed(true)}
    />
  );
}

type FrameProps = {
  s: PrintPaperSettings;
  patient: Patient;
  doctorName: string;
  number: string;
  tall?: boolean;
  children: ReactNode;
};

// One sheet: the layout's frame, the patient block, the results area holding `children`, and
// the sheet's number. A tall sheet grows to hold a block taller than its results area.
function SheetFrame({ s, patient, doctorName, number, tall = false, children }: FrameProps) {
  const layout = sheetLayout(s.mode);
  return (
    <>
      {layout === "Predesigned" && <Template path={s.templatePath} />}
      <Box
        style={{
          position: "relative",
          flex: tall ? "1 0 auto" : 1,
          minHeight: 0,
          display: "flex",
          flexDirection: "column",
          borderRadius: layout === "Base" ? 12 : undefined,
          overflow: "hidden",
        }}
      >
        {layout === "Base" ? (
          <SheetHeader s={s} />
        ) : (
          <Box h={topMargin(s)} style={{ flex: "none" }} />
        )}
        <PatientBlock s={s} patient={patient} doctorName={doctorName} />
        <Box mt={16} style={{ flex: tall ? "1 0 auto" : 1, minHeight: 0 }} data-results>
          {children}
        </Box>
        {layout === "Base" && (
          <Box mt={16} style={{ flex: "none" }}>
            <SheetFooter s={s} />
          </Box>
        )}
      </Box>
      <Text
        ta="center"
        c="dimmed"
        fz="sm"
        pt={6}
        style={{ flex: "none", position: "relative" }}
        dir="ltr"
      >
        {number}
      </Text>
    </>
  );
}

const sheetStyle = { display: "flex", flexDirection: "column" } as const;

// The printout: one A4 sheet, or more when the results do not fit one, each with the layout's
// frame, the patient block and its number. The sheets are laid out from the heights of the
// results drawn once, unseen, on a sheet of the same frame (as high as the printed page), so
// that each sheet holds what fits and nothing is cut. In print mode the sheets show only on
// paper and the print dialog opens once, shortly after they are laid out; when it ends, printed
// or cancelled, the window closes itself. Out of print mode (a preview) nothing prints or closes.
export function PrintSheet({
  settings: s,
  patient,
  doctorName,
  tests,
  note,
  print = true,
  onAfterPrint,
  frame,
}: PrintSheetProps) {
  const inputs = useMemo(
    () => ({ s, patient, doctorName, tests, note }),
    [s, patient, doctorName, tests, note],
  );
  const [laidOut, setLaidOut] = useState<{ inputs: typeof inputs; sheets: Sheet[] } | null>(null);
  const sheets = laidOut?.inputs === inputs ? laidOut.sheets : null;
  const measuring = useRef<HTMLDivElement>(null);
  const afterPrint = useRef(onAfterPrint);
  afterPrint.current = onAfterPrint;

  useLayoutEffect(() => {
    if (sheets !== null || measuring.current === null) return;
    const measured = measureSheet(measuring.current, inputs.tests);
    setLaidOut({
      inputs,
      sheets: splitIntoSheets(measured.tests, measured.note, measured.capacity),
    });
  }, [inputs, sheets]);

  // The dialog opens once, also when the settings are read again and the sheets laid out anew.
  const ready = sheets !== null;
  const printing = useRef(false);
  useEffect(() => {
    if (!print || !ready || printing.current) return;
    const timer = window.setTimeout(() => {
      printing.current = true;
      void printWindow()
        .catch(() => undefined)
        .then(() => closeWindow())
        .catch(() => undefined)
        .then(() => afterPrint.current?.());
    }, printDelayMs);
    return () => window.clearTimeout(timer);
  }, [print, ready]);

  if (sheets === null) {
    const whole: SheetBlock[] = tests.map((t) => ({
      kind: "test",
      name: t.name,
      rows: t.parameters,
      continued: false,
    }));
    if (note !== "") whole.push({ kind: "note", text: note });
    return createPortal(
      <Box
        ref={measuring}
        className={classes.measuring}
        w={a4Width}
        p={sheetPadding}
        style={sheetStyle}
        aria-hidden
      >
        <SheetFrame s={s} patient={patient} doctorName={doctorName} number="1 / 1">
          <VisitResults blocks={whole} />
        </SheetFrame>
      </Box>,
      document.body,
    );
  }

  return (
    <Box className={print ? classes.printOnly : undefined} data-printout>
      {sheets.map((sheet, i) => {
        const drawn = (
          <Box
            key={i}
            className={sheet.tall ? `${classes.sheet} ${classes.tall}` : classes.sheet}
            w={a4Width}
            h={sheet.tall ? undefined : a4Height}
            mih={sheet.tall ? a4Height : undefined}
            p={sheetPadding}
            data-sheet={i + 1}
            style={sheetStyle}
          >
            <SheetFrame
              s={s}
              patient={patient}
              doctorName={doctorName}
              number={`${i + 1} / ${sheets.length}`}
              tall={sheet.tall}
            >
              <VisitResults blocks={sheet.blocks} />
            </SheetFrame>
          </Box>
        );
        return frame ? <Box key={i}>{frame(drawn, i)}</Box> : drawn;
      })}
    </Box>
  );
}
