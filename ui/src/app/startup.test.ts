import { createStore } from "jotai";
import type { Socket } from "socket.io-client";
import { afterEach, beforeEach, describe, expect, it, type Mock, vi } from "vitest";

import type { AppData, PrintPaperSettings } from "@/bindings";
import { apiBaseUrl, socketServerUrl } from "@/config/constants";
import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";
import {
  appDataAtom,
  defaultPrintPaperSettings,
  initialAppData,
  printPaperSettingsAtom,
  socketAtom,
} from "@/state/atoms";

import { startup, type StartupEnv } from "./startup";

const storedSettings: PrintPaperSettings = {
  ...defaultPrintPaperSettings,
  name: "Central Lab",
  margin: 12,
};
const socket = { marker: "realtime client" } as unknown as Socket;

let host: FakeTransport;
let env: {
  store: StartupEnv["store"];
  setLocale: Mock<StartupEnv["setLocale"]>;
  setDirection: Mock<StartupEnv["setDirection"]>;
  createSocket: Mock<StartupEnv["createSocket"]>;
};

function answerAll(appData: AppData) {
  host
    .answer("app_data", appData)
    .answer("get_print_paper_settings", storedSettings)
    .answer("http:fetch", { status: 200, headers: {}, body: "[]" })
    .answer("app:version", "3.3.13");
}

beforeEach(() => {
  host = installFakeTransport();
  env = {
    store: createStore(),
    setLocale: vi.fn<StartupEnv["setLocale"]>(),
    setDirection: vi.fn<StartupEnv["setDirection"]>(),
    createSocket: vi.fn<StartupEnv["createSocket"]>(() => socket),
  };
});
afterEach(() => setTransport(null));

describe("startup", () => {
  it.each([
    { token: "tok", locale: "ar", auth: "Authenticated", direction: "rtl" },
    { token: "", locale: "en", auth: "Unauthenticated", direction: "ltr" },
  ] as const)(
    "fills the state of a $auth session in $locale",
    async ({ token, locale, auth, direction }) => {
      const appData: AppData = { token, auth, locale };
      answerAll(appData);

      await startup(env);

      expect(env.store.get(appDataAtom)).toEqual(appData);
      expect(env.store.get(printPaperSettingsAtom)).toEqual(storedSettings);
      expect(env.setLocale).toHaveBeenCalledWith(locale);
      expect(env.setDirection).toHaveBeenCalledWith(direction);
      // An empty token is still sent: the platform is asked and the realtime link opened.
      expect(host.callsTo("http:fetch")).toEqual([
        {
          method: "GET",
          url: `${apiBaseUrl}/connections/doctor-oru`,
          headers: { Authorization: `Bearer ${token}` },
        },
      ]);
      expect(env.createSocket).toHaveBeenCalledWith(socketServerUrl, { token, version: "3.3.13" });
      expect(env.store.get(socketAtom)).toBe(socket);
      expect(host.callsTo("app_data")).toEqual([{}]);
      expect(host.callsTo("get_print_paper_settings")).toEqual([{}]);
    },
  );

  it("stops at once when the start data is refused: login page, English, no realtime link", async () => {
    answerAll({ token: "tok", auth: "Authenticated", locale: "ar" });
    host.refuse("app_data", "the command failed");

    await expect(startup(env)).rejects.toBe("the command failed");

    expect(env.store.get(appDataAtom)).toEqual(initialAppData);
    expect(host.names()).toEqual(["app_data"]);
    expect(env.setLocale).not.toHaveBeenCalled();
    expect(env.setDirection).not.toHaveBeenCalled();
    expect(env.store.get(socketAtom)).toBeNull();
  });

  it("keeps the session but not the locale when the print settings are refused", async () => {
    const appData: AppData = { token: "tok", auth: "Authenticated", locale: "ar" };
    answerAll(appData);
    host.refuse("get_print_paper_settings", "the command failed");

    await expect(startup(env)).rejects.toBe("the command failed");

    expect(env.store.get(appDataAtom)).toEqual(appData);
    expect(env.store.get(printPaperSettingsAtom)).toEqual(defaultPrintPaperSettings);
    expect(host.names()).toEqual(["app_data", "get_print_paper_settings"]);
    expect(env.setLocale).not.toHaveBeenCalled();
    expect(env.setDirection).not.toHaveBeenCalled();
    expect(env.store.get(socketAtom)).toBeNull();
  });

  it("opens no realtime link when the version cannot be read", async () => {
    answerAll({ token: "tok", auth: "Authenticated", locale: "ar" });
    host.refuse("app:version", "no such operation");

    await expect(startup(env)).rejects.toBe("no such operation");

    expect(env.setLocale).toHaveBeenCalledWith("ar");
    expect(env.setDirection).toHaveBeenCalledWith("rtl");
    expect(env.createSocket).not.toHaveBeenCalled();
    expect(env.store.get(socketAtom)).toBeNull();
  });

  it.each([
    ["never answers", (h: FakeTransport) => h.hang("http:fetch")],
    ["is refused", (h: FakeTransport) => h.refuse("http:fetch", "address outside the scope")],
    [
      "answers with something that is not JSON",
      (h: FakeTransport) =>
        h.answer("http:fetch", { status: 502, headers: {}, body: "<html>Bad gateway</html>" }),
    ],
  ])("goes on when the doctor-connection request %s", async (_, breakIt) => {
    answerAll({ token: "tok", auth: "Authenticated", locale: "en" });
    breakIt(host);

    await startup(env);

    expect(env.store.get(socketAtom)).toBe(socket);
  });
});
