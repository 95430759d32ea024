import type { createStore } from "jotai";

import { commands } from "@/api/commands";
import { getDoctorConnectionsThroughHost } from "@/api/onlinePlatform";
import { socketServerUrl } from "@/config/constants";
import { type InterfaceLocale, isInterfaceLocale } from "@/i18n/translate";
import { appVersion } from "@/platform";
import type { RealtimeClient } from "@/realtime/events";
import type { RealtimeQuery } from "@/realtime/socket";
import { appDataAtom, printPaperSettingsAtom, socketAtom } from "@/state/atoms";

export type Store = ReturnType<typeof createStore>;

// What the start-up writes into besides the atoms: the providers' locale and direction, and
// the realtime client's maker (which makes none for the print window's document).
export type StartupEnv = {
  store: Store;
  setLocale: (locale: InterfaceLocale) => void;
  setDirection: (direction: "ltr" | "rtl") => void;
  createSocket: (url: string, query: RealtimeQuery) => RealtimeClient | null;
};

// Fills the document's state from the back end. A failed step ends the start-up there: what
// was set stays, the rest keeps its initial value (English, left to right, no realtime link).
export async function startup(env: StartupEnv): Promise<void> {
  const appData = await commands.appData();
  env.store.set(appDataAtom, appData);

  env.store.set(printPaperSettingsAtom, await commands.getPrintPaperSettings());

  // Nothing depends on this answer; it is not waited for and its failure changes nothing.
  getDoctorConnectionsThroughHost(appData.token).catch(() => undefined);

  const locale = appData.locale.toLowerCase();
  if (isInterfaceLocale(locale)) env.setLocale(locale);
  env.setDirection(appData.locale === "ar" ? "rtl" : "ltr");

  const version = await appVersion();
  env.store.set(socketAtom, env.createSocket(socketServerUrl, { token: appData.token, version }));
}
