import { useDirection } from "@mantine/core";
import { useAtomValue, useStore } from "jotai";
import { useEffect, useRef, useState } from "react";

import { LoginPage } from "@/features/login/LoginPage";
import { InvalidTokenPage } from "@/features/session/InvalidTokenPage";
import { LoadingScreen } from "@/features/session/LoadingScreen";
import { useI18n } from "@/i18n/I18nProvider";
import { createRealtimeClient } from "@/realtime/socket";
import { useRequestTests } from "@/realtime/useRequestTests";
import { appDataAtom } from "@/state/atoms";
import { usePrintPaperSettingsRefresh } from "@/state/printPaperSettings";

import { AppRoutes } from "./AppRoutes";
import { startup } from "./startup";

// The session switch: the loading screen until the start-up has ended (well or not), then the
// screen for the session state the back end reported.
export function App() {
  const store = useStore();
  const { setLocale } = useI18n();
  const { setDirection } = useDirection();
  const [started, setStarted] = useState(false);
  const ran = useRef(false);
  useRequestTests();

  useEffect(() => {
    if (ran.current) return;
    ran.current = true;
    startup({ store, setLocale, setDirection, createSocket: createRealtimeClient })
      .catch(() => undefined)
      .finally(() => setStarted(true));
  }, [store, setLocale, setDirection]);

  usePrintPaperSettingsRefresh(started);

  const { auth } = useAtomValue(appDataAtom);
  if (!started) return <LoadingScreen />;
  switch (auth) {
    case "Authenticated":
      return <AppRoutes />;
    case "InvalidToken":
    case "ExpiredToken":
      return <InvalidTokenPage />;
    default:
      return <LoginPage />;
  }
}
