// The fixed heights the printed sheet is drawn at, and from them the height left for results
// on each sheet of a layout. Pure, so the split into sheets can rely on it.
import type { PrintPaperSettings } from "@/bindings";
import { a4Height } from "@/config/constants";

export type SheetLayout = "Base" | "Designless" | "Predesigned";

export const sheetPadding = 20;
export const headerHeight = 200; // the 160 px logo and 20 px of padding around it
export const pageNumberHeight = 28;
const patientBlockBase = 12 + 2 * 12 + 2 + 17 + 2 * 44; // space above, padding, border, divider, two item rows
const doctorRowHeight = 36;
const footerFrame = 2 * 16 + 2;
const footerItem = 30;
const resultsGap = 16;

export function sheetLayout(mode: string): SheetLayout {
  return mode === "Designless" || mode === "Predesigned" ? mode : "Base";
}

export type FooterItem = "address" | "phoneNumber" | "note";

export function footerItems(s: PrintPaperSettings): FooterItem[] {
  const items: FooterItem[] = [];
  if (s.showAddress && s.address !== "") items.push("address");
  if (s.showPhoneNumber && s.phoneNumber !== "") items.push("phoneNumber");
  if (s.showNote && s.note !== "") items.push("note");
  return items;
}

export function patientBlockHeight(doctorName: string): number {
  return patientBlockBase + (doctorName === "" ? 0 : doctorRowHeight);
}

export function footerHeight(s: PrintPaperSettings): number {
  return footerFrame + Math.max(1, footerItems(s).length) * footerItem;
}

// A negative margin pushes nothing up; a margin beyond the sheet leaves no room for results.
export function topMargin(s: PrintPaperSettings): number {
  return sheetLayout(s.mode) === "Base" ? 0 : Math.max(0, s.margin);
}

export function resultsCapacity(s: PrintPaperSettings, doctorName: string): number {
  let height = a4Height - 2 * sheetPadding - pageNumberHeight - patientBlockHeight(doctorName) - resultsGap;
  if (sheetLayout(s.mode) === "Base") height -= headerHeight + footerHeight(s) + resultsGap;
  else height -= topMargin(s);
  return Math.max(0, height);
}
