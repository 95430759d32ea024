import { DirectionProvider, MantineProvider } from "@mantine/core";
import { ModalsProvider } from "@mantine/modals";
import { Notifications } from "@mantine/notifications";
import { QueryClientProvider } from "@tanstack/react-query";
import { type ComponentType, type ReactNode, useEffect, useRef, useState } from "react";
import { BrowserRouter } from "react-router";

import { createNotify } from "@/components/notify";
import { footerHeight } from "@/config/constants";
import { OpenVisitPalette } from "@/features/home/OpenVisitPalette";
import { I18nProvider, useTranslator } from "@/i18n/I18nProvider";
import { createQueryClient } from "@/state/queryClient";

import { theme } from "./theme";

function QueryProvider({ children }: { children: ReactNode }) {
  const translate = useTranslator();
  const translateRef = useRef(translate);
  useEffect(() => {
    translateRef.current = translate;
  }, [translate]);
  const [client] = useState(() => {
    const report = (key: "loadFailed" | "actionFailed") => () =>
      createNotify(translateRef.current).error(translateRef.current(key));
    return createQueryClient(report("loadFailed"), report("actionFailed"));
  });
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

// Every screen runs inside all of these, outermost first. The window's document routes on its
// address; a component test gives a router of its own (one in memory, at the address it tests).
export function Providers({
  children,
  Router = BrowserRouter,
}: {
  children: ReactNode;
  Router?: ComponentType<{ children: ReactNode }>;
}) {
  return (
    <I18nProvider defaultLocale="en">
      <QueryProvider>
        <Router>
          <DirectionProvider initialDirection="ltr" detectDirection>
            <MantineProvider theme={theme} defaultColorScheme="light">
              <OpenVisitPalette />
              <Notifications
                position="bottom-right"
                autoClose={4000}
                limit={5}
                containerWidth={440}
                notificationMaxHeight={200}
                style={{ marginBottom: footerHeight }}
              />
              <ModalsProvider>{children}</ModalsProvider>
            </MantineProvider>
          </DirectionProvider>
        </Router>
      </QueryProvider>
    </I18nProvider>
  );
}
