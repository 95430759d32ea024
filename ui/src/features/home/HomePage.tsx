import {
  Box,
  Button,
  Group,
  Pagination,
  Paper,
  SimpleGrid,
  Stack,
  Text,
  ThemeIcon,
  Title,
} from "@mantine/core";
import { IconFileInfo, IconHome, IconPlus } from "@tabler/icons-react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";

import { visitsListQuery } from "@/api/queries";
import { useReadAhead } from "@/api/screenReads";
import { pagingText } from "@/components/format/paging";
import { PageLayout } from "@/components/layout/PageLayout";
import { TitledCard } from "@/components/TitledCard";
import { tablePageSize } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";

import { openVisitPalette } from "./paletteStore";
import { VisitCard } from "./VisitCard";

const openVisitsFilter = { status: "Checking", search: "", sortBy: "datetime", duration: null };

// The desk of open visits, oldest first, a page of the back end's size at a time so that every
// open visit can be reached however many there are.
export function HomePage() {
  const translate = useTranslator();
  const [page, setPage] = useState(1);
  const listQuery = visitsListQuery(page, openVisitsFilter);
  const ahead = useReadAhead([listQuery]);
  const { data } = useQuery({
    ...ahead(listQuery),
    placeholderData: keepPreviousData,
  });

  const total = data?.totalItems ?? 0;
  const pages = Math.ceil(total / tablePageSize);
  // Visits closed meanwhile can leave the page shown beyond the last one: go to the last.
  useEffect(() => {
    if (data && pages > 0 && page > pages) setPage(pages);
  }, [data, page, pages]);

  const visits = data?.data ?? [];
  const openButton = (
    <Button leftSection={<IconPlus size={18} />} onClick={() => openVisitPalette.open()}>
      {translate("openVisit")}
    </Button>
  );

  if (total === 0 || visits.length === 0) {
    return (
      <PageLayout size="xs">
        <Paper withBorder p="sm" data-screen="home" data-empty>
          <Stack>
            <Group wrap="nowrap">
              <ThemeIcon variant="light" size={156}>
                <IconFileInfo size={130} stroke={1} />
              </ThemeIcon>
              <Box>
                <Title order={3} c="gray.8">
                  {translate("noActiveVisit")}
                </Title>
                <Text c="gray.7">{translate("noActiveVisitDesc")}</Text>
              </Box>
            </Group>
            {openButton}
          </Stack>
        </Paper>
      </PageLayout>
    );
  }

  return (
    <PageLayout>
      <Stack data-screen="home">
        <TitledCard icon={<IconHome />} label={translate("home")}>
          {openButton}
        </TitledCard>
        <Paper withBorder p="sm">
          <SimpleGrid cols={3} spacing="md">
            {visits.map((visit) => (
              <VisitCard key={visit.id} visit={visit} />
            ))}
          </SimpleGrid>
          <Group justify="space-between" mt="md">
            <Text size="sm">{pagingText(page, visits.length, total)}</Text>
            <Pagination total={pages} value={page} onChange={setPage} size="sm" />
          </Group>
        </Paper>
      </Stack>
    </PageLayout>
  );
}
