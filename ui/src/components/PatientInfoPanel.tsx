import { Group, Stack, ThemeIcon, Title } from "@mantine/core";
import { IconUser } from "@tabler/icons-react";

import type { Patient } from "@/bindings";
import { ageText } from "@/components/format/age";
import { genderLabel, maritalStatusLabel, yesNoLabel } from "@/components/format/codeLabels";
import { InfoItem } from "@/components/InfoItem";
import { useTranslator } from "@/i18n/I18nProvider";

// A patient's details, one labelled value a line; what was not given is grayed. It only shows.
export function PatientInfoPanel({ patient: p }: { patient: Patient }) {
  const translate = useTranslator();
  const items: { label: string; value: string; notSpecified: boolean }[] = [
    { label: translate("name"), value: p.name, notSpecified: p.name === "" },
    {
      label: translate("age"),
      value: ageText(translate, p.birthDate),
      notSpecified: p.birthDate === "",
    },
    { label: translate("phoneNumber"), value: p.phoneNumber, notSpecified: p.phoneNumber === "" },
    {
      label: translate("maritalStatus"),
      value: maritalStatusLabel(translate, p.maritalStatus),
      notSpecified: p.maritalStatus === "NotSpecified",
    },
    { label: translate("gender"), value: genderLabel(translate, p.gender), notSpecified: false },
    { label: translate("job"), value: p.job, notSpecified: p.job === "" },
    { label: translate("address"), value: p.address, notSpecified: p.address === "" },
    {
      label: translate("isSmoker"),
      value: yesNoLabel(translate, p.isSmoker),
      notSpecified: p.isSmoker === "NotSpecified",
    },
    {
      label: translate("isAlcoholic"),
      value: yesNoLabel(translate, p.isAlcoholic),
      notSpecified: p.isAlcoholic === "NotSpecified",
    },
    {
      label: translate("bloodType"),
      value: p.bloodType === "NotSpecified" ? translate("notSpecified") : p.bloodType,
      notSpecified: p.bloodType === "NotSpecified",
    },
  ];
  return (
    <div data-patient-info>
      <Group gap="sm">
        <ThemeIcon variant="light" size="lg">
          <IconUser />
        </ThemeIcon>
        <Title order={3} c="gray.7">
          {translate("patientInfo")}
        </Title>
      </Group>
      <Stack mt="xl" gap="xs">
        {items.map((item) => (
          <InfoItem key={item.label} {...item} />
        ))}
      </Stack>
    </div>
  );
}
