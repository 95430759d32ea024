// The document's global state. `appDataAtom` and `socketAtom` are written once, by the
// start-up; the session never changes in place (a new token or locale means a new document).
import { atom } from "jotai";
import type { Socket } from "socket.io-client";

import type { AppData, PrintPaperSettings } from "@/bindings";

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

export const socketAtom = atom<Socket | null>(null);
