import { Button, Center, Stack, Text, Title } from "@mantine/core";
import { IconHome } from "@tabler/icons-react";
import { Component, type ReactNode } from "react";
import { Link } from "react-router";

import { PageLayout } from "@/components/layout/PageLayout";
import { useTranslator } from "@/i18n/I18nProvider";
import { writeLog } from "@/platform";

type Props = {
  // The navigation the screen was drawn for: a new one (another address, or the same one
  // again) draws the screen anew.
  navigation: string;
  // What the log names the screen by: its route pattern, never the address with its ids.
  route: string;
  children: ReactNode;
};

type State = { navigation: string; failed: boolean };

// A screen that fails while it is drawn is replaced by a recovery view inside the page frame,
// instead of leaving the window blank, and the failure goes to the application's log. The log
// gets the route and the kind of error only: an error's message may quote the data that broke
// the screen.
export class ScreenErrorBoundary extends Component<Props, State> {
  override state: State = { navigation: this.props.navigation, failed: false };

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.navigation === state.navigation
      ? null
      : { navigation: props.navigation, failed: false };
  }

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    const kind = error instanceof Error ? error.name : typeof error;
    writeLog("error", `the screen of ${this.props.route} failed while drawn: ${kind}`);
  }

  override render(): ReactNode {
    return this.state.failed ? <RecoveryView /> : this.props.children;
  }
}

function RecoveryView() {
  const translate = useTranslator();
  return (
    <PageLayout>
      <Center mih="60vh" data-screen="recovery">
        <Stack align="center" gap="md" maw={420}>
          <Title order={3} c="gray.8" ta="center">
            {translate("oops")}
          </Title>
          <Text c="gray.7" ta="center">
            {translate("screenFailed")}
          </Text>
          <Button component={Link} to="/" leftSection={<IconHome size={18} />}>
            {translate("home")}
          </Button>
        </Stack>
      </Center>
    </PageLayout>
  );
}
