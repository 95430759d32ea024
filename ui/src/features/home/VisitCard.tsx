import { Badge, Box, Divider, List, Stack, Text, Title } from "@mantine/core";
import { IconCash } from "@tabler/icons-react";
import { useNavigate } from "react-router";

import type { Visit } from "@/bindings";
import { ageText } from "@/components/format/age";
import { genderColor } from "@/components/format/gender";
import { formatNumber } from "@/components/format/number";
import { GenderMark } from "@/components/GenderMark";
import { useTranslator } from "@/i18n/I18nProvider";

import classes from "./VisitCard.module.css";

// One open visit on the home screen; a click leads to its screen.
export function VisitCard({ visit }: { visit: Visit<string[]> }) {
  const translate = useTranslator();
  const navigate = useNavigate();
  return (
    <Box
      className={classes.card}
      p="xs"
      data-visit-id={visit.id}
      onClick={() => void navigate(`/visits/${visit.id}`)}
    >
      <Box className={classes.header}>
        <Box className={classes.patient}>
          <GenderMark gender={visit.patientGender} />
          <Stack gap={4} align="flex-start" className={classes.nameAndAge}>
            <Title order={4} className={classes.name}>
              {visit.patientName}
            </Title>
            <Badge variant="default" style={{ width: "fit-content" }}>
              {ageText(translate, visit.patientBirthDate)}
            </Badge>
          </Stack>
        </Box>
        <Badge
          size="lg"
          variant="light"
          radius="sm"
          color={genderColor(visit.patientGender)}
          leftSection={<IconCash size={20} />}
          className={classes.price}
        >
          {formatNumber(visit.price)}
        </Badge>
      </Box>
      <Divider my="xs" />
      <Box pb="xs">
        {visit.testsNames.length > 0 ? (
          <List>
            {visit.testsNames.map((name, index) => (
              <List.Item key={index}>{name}</List.Item>
            ))}
          </List>
        ) : (
          <Text ta="center" fw={500} py="xs" className={classes.noTest}>
            {translate("noTestSelected")}
          </Text>
        )}
      </Box>
    </Box>
  );
}
