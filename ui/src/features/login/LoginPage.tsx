import {
  Anchor,
  Button,
  Container,
  Group,
  Paper,
  PasswordInput,
  Space,
  Stack,
  TextInput,
  Title,
} from "@mantine/core";
import { IconKey, IconLogin, IconUser } from "@tabler/icons-react";
import { useMutation } from "@tanstack/react-query";
import type { FormEvent } from "react";

import { commands } from "@/api/commands";
import { useNotify } from "@/components/notify";
import { accountsSiteUrl } from "@/config/constants";
import { useI18n, useTranslator } from "@/i18n/I18nProvider";
import { loadDocumentAt, reloadDocument, shellOpen } from "@/platform";

import { logIn } from "./logIn";

type Credentials = { username: string; password: string };

export function LoginPage() {
  const translate = useTranslator();
  const notify = useNotify();
  const { locale } = useI18n();

  const login = useMutation({
    mutationFn: ({ username, password }: Credentials) => logIn(username, password),
    onSuccess: () => {
      loadDocumentAt("/");
      notify.success(translate("loginSuccess"));
    },
    onError: () => notify.error(translate("loginFailed")),
  });

  // The fields keep their own values; they are read as typed, without trimming.
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (login.isPending) return;
    const form = new FormData(event.currentTarget);
    const field = (name: string) => {
      const value = form.get(name);
      return typeof value === "string" ? value : "";
    };
    login.mutate({ username: field("username"), password: field("password") });
  };

  const switchLanguage = () => {
    void commands
      .setLocale(locale === "en" ? "ar" : "en")
      .catch(() => undefined)
      .then(reloadDocument);
  };

  return (
    <Container size={540} mt={80}>
      <Paper withBorder p="sm">
        <Title order={3} c="dark">
          {translate("loginMessage")}
        </Title>
        <Space h="md" />
        <form onSubmit={submit}>
          <Stack>
            <TextInput
              name="username"
              label={translate("username")}
              placeholder={translate("usernameOrPhone")}
              leftSection={<IconUser size={20} />}
              required
              data-autofocus
              autoFocus
            />
            <PasswordInput
              name="password"
              label={translate("password")}
              placeholder={translate("yourSecurePassword")}
              leftSection={<IconKey size={20} />}
              required
            />
            <Button type="submit" leftSection={<IconLogin />} loading={login.isPending}>
              {translate("login")}
            </Button>
          </Stack>
        </form>
      </Paper>
      <Group justify="space-between" mt="sm">
        <Anchor
          component="button"
          type="button"
          c="gray"
          size="sm"
          onClick={() => shellOpen(`${accountsSiteUrl}/register`)}
        >
          {translate("dontHaveAccount")}
        </Anchor>
        <Button variant="subtle" color="gray" size="compact-sm" onClick={switchLanguage}>
          {locale === "en" ? "العربية" : "English"}
        </Button>
      </Group>
    </Container>
  );
}
