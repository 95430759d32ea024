import { Box, Button, Group, Paper, Stack, Text, ThemeIcon, Title } from "@mantine/core";
import { IconFileUnknown, IconHome } from "@tabler/icons-react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { Link, useParams } from "react-router";

import { allTestsQuery, doctorsListQuery, visitQuery } from "@/api/queries";
import { useReadAhead } from "@/api/screenReads";
import { PageLayout } from "@/components/layout/PageLayout";
import { useTranslator } from "@/i18n/I18nProvider";

import { VisitScreen } from "./VisitScreen";

// One visit: the frame says "Loading..." until the visit has been read. The back end refuses
// an id that names no visit (or a visit whose patient is missing) as it refuses a read that
// failed, with its fixed failure text; once the reading has failed after its retries, the page
// says there is no visit here and leads back home, instead of a failure notification. Each
// visit gets a screen of its own, so moving from one visit to another starts every field
// afresh.
export function VisitPage() {
  const { id = "" } = useParams();
  const queryClient = useQueryClient();
  // What the screen's pickers offer is read while the visit is: they then ask nothing once the
  // visit is shown, and their answers are not handled while the screen is being drawn.
  useEffect(() => {
    void queryClient.prefetchQuery(allTestsQuery());
    void queryClient.prefetchQuery(doctorsListQuery());
  }, [queryClient, id]);
  const visitRead = visitQuery(id);
  const ahead = useReadAhead([visitRead]);
  // A later reading that fails keeps the visit shown and is reported as any failed reading is;
  // only a visit never read is missing, which the page itself says.
  const readBefore = queryClient.getQueryData(visitRead.queryKey);
  const visit = useQuery({ ...ahead(visitRead), meta: { silent: readBefore?.id !== id } });
  const shown = visit.data && visit.data.id === id ? visit.data : undefined;
  if (!shown && visit.isError) return <VisitMissing id={id} />;
  return (
    <PageLayout>{shown ? <VisitScreen key={shown.id} visit={shown} /> : "Loading..."}</PageLayout>
  );
}

function VisitMissing({ id }: { id: string }) {
  const translate = useTranslator();
  return (
    <PageLayout size="xs">
      <Paper withBorder p="sm" data-screen="visit-missing" data-id={id}>
        <Stack>
          <Group wrap="nowrap">
            <ThemeIcon variant="light" size={156}>
              <IconFileUnknown size={130} stroke={1} />
            </ThemeIcon>
            <Box>
              <Title order={3} c="gray.8">
                {translate("visitNotFound")}
              </Title>
              <Text c="gray.7">{translate("visitNotFoundDesc")}</Text>
            </Box>
          </Group>
          <Button component={Link} to="/" leftSection={<IconHome size={18} />}>
            {translate("home")}
          </Button>
        </Stack>
      </Paper>
    </PageLayout>
  );
}
