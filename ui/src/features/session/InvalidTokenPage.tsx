import { Button, Container, Image, Paper, Stack, Text, Title } from "@mantine/core";
import { IconLogin } from "@tabler/icons-react";
import { useMutation } from "@tanstack/react-query";

import { commands } from "@/api/commands";
import { useTranslator } from "@/i18n/I18nProvider";
import { reloadDocument } from "@/platform";

// Shown for a stored token that the back end finds invalid or expired: the only way on is to
// drop the token and log in again.
export function InvalidTokenPage() {
  const translate = useTranslator();
  const forget = useMutation({
    mutationFn: () => commands.setToken(""),
    onSuccess: reloadDocument,
  });
  return (
    <Container size="xs" mt={80}>
      <Paper withBorder p="sm">
        <Stack>
          <div>
            <Title order={3} ta="center" c="gray.8">
              {translate("oops")}
            </Title>
            <Text ta="center" c="gray.7">
              {translate("invalidToken")}
            </Text>
          </div>
          <Image src="/error-page.svg" alt="" />
          <Button
            leftSection={<IconLogin />}
            loading={forget.isPending}
            onClick={() => forget.mutate()}
          >
            Login again
          </Button>
        </Stack>
      </Paper>
    </Container>
  );
}
