import {
  Accordion,
  Button,
  Group,
  LoadingOverlay,
  Modal,
  Paper,
  Stack,
  Text,
  ThemeIcon,
  Title,
} from "@mantine/core";
import { IconHelpCircle, IconVersions, IconVideo } from "@tabler/icons-react";
import { useEffect, useState } from "react";

import { PageLayout } from "@/components/layout/PageLayout";
import { demoVideosUrl } from "@/config/addresses";
import { supportPhoneNumber } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";
import { appVersion } from "@/platform";

const faqEntries = [
  { questionKey: "isQuorvantisOruFreeQuestion", answerKey: "isQuorvantisOruFreeAnswer" },
] as const;

const videoPermissions =
  "accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share";

export function HelpPage() {
  const translate = useTranslator();
  const [version, setVersion] = useState("");
  const [videoOpen, setVideoOpen] = useState(false);
  const [videoLoading, setVideoLoading] = useState(false);

  useEffect(() => {
    let shown = true;
    appVersion()
      .then((value) => {
        if (shown) setVersion(value);
      })
      .catch(() => undefined);
    return () => {
      shown = false;
    };
  }, []);

  const openVideos = () => {
    setVideoLoading(true);
    setVideoOpen(true);
  };

  return (
    <PageLayout>
      <Paper withBorder p="sm" data-screen="help">
        <Stack gap="xl">
          <Group>
            <ThemeIcon variant="light" color="primary" size={120}>
              <IconHelpCircle size={100} />
            </ThemeIcon>
            <Stack gap={4}>
              <Title order={1} ta="center" fw={600} c="gray.8">
                {translate("weAreHereToHelpYou")}
              </Title>
              <Title order={2} c="gray.7" dir="ltr" data-support-phone>
                {supportPhoneNumber}
              </Title>
            </Stack>
          </Group>
          <Button variant="filled" color="primary" leftSection={<IconVideo />} onClick={openVideos}>
            {translate("quorvantisOruDemoVideos")}
          </Button>
          <Stack gap="sm">
            <Text size="lg" c="gray.8">
              {translate("faq")}
            </Text>
            <Accordion variant="contained">
              {faqEntries.map((entry) => (
                <Accordion.Item key={entry.questionKey} value={entry.questionKey}>
                  <Accordion.Control>
                    <Text fw={600} c="gray.8" m={0}>
                      {translate(entry.questionKey)}
                    </Text>
                  </Accordion.Control>
                  <Accordion.Panel>
                    <Text fw={500} c="gray.7">
                      {translate(entry.answerKey)}
                    </Text>
                  </Accordion.Panel>
                </Accordion.Item>
              ))}
            </Accordion>
          </Stack>
          <Group justify="center" gap="sm">
            <ThemeIcon variant="transparent" color="gray">
              <IconVersions />
            </ThemeIcon>
            <Text fw={500} c="gray.6" data-version>
              v{version}
            </Text>
          </Group>
        </Stack>
      </Paper>
      <Modal
        opened={videoOpen}
        onClose={() => setVideoOpen(false)}
        withCloseButton={false}
        padding={0}
        size="auto"
        centered
      >
        {/* Focus stays in this page, not in the frame, so Escape reaches the dialog. */}
        <div
          style={{ position: "relative", outline: "none" }}
          tabIndex={-1}
          data-autofocus
          data-video-dialog
        >
          <LoadingOverlay visible={videoLoading} />
          {/* A foreign frame: its origin is another than the page's, so it never reaches the host. */}
          <iframe
            width={1064}
            height={598.5}
            src={demoVideosUrl}
            title="Quorvantis Oru Demo Videos"
            allow={videoPermissions}
            allowFullScreen
            style={{ border: 0, display: "block" }}
            onLoad={() => setVideoLoading(false)}
          />
        </div>
      </Modal>
    </PageLayout>
  );
}
