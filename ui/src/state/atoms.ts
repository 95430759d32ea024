// The document's global state. `appDataAtom` and `socketAtom` are written once, by the
// start-up; the session never changes in place (a new token or locale means a new document).
import { atom } from "jotai";

import type { AppData, PrintPaperSettings } from "@/bindings";
import type { RealtimeClient } from "@/realtime/events";

export const initialAppData: AppData = { token: "", auth: "Unauthenticated", locale: "en" };

export const appDataAtom = atom<AppData>(initialAppData);

// The defaults of the stored settings row: what screens see while the settings cannot be read.
export const defaultPrintPaperSettings: PrintPaperSettings = {
  name: "",
  nameFontFamily: "DEFAULT",
  nameFontSize: 46,
  description: "",
  descriptionFontFamily: "DEFAULT",
  descriptionFontSize: 20,
  address: "",
  phoneNumber: "",
  note: "",
  showAddress: true,
  showPhoneNumber: true,
  showNote: false,
  mode: "Base",
  templatePath: "",
  margin: 0,
  brandColor: "#228be6",
};

export const printPaperSettingsAtom = atom<PrintPaperSettings>(defaultPrintPaperSettings);

// The document's realtime client; null until the start-up has made one, and for good in the
// print window's document and after a failed start-up.
export const socketAtom = atom<RealtimeClient | null>(null);
