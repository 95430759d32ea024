// The parts of the printed sheet that the print paper settings choose. Pure.
import type { PrintPaperSettings } from "@/bindings";

export type SheetLayout = "Base" | "Designless" | "Predesigned";

export const sheetPadding = 20;
export const logoSize = 160;

export function sheetLayout(mode: string): SheetLayout {
  return mode === "Designless" || mode === "Predesigned" ? mode : "Base";
}

export type FooterItem = "address" | "phoneNumber" | "note";

// The Base layout's footer at the foot of each sheet (not the window's footer strip): one line
// of 30 between its padding of 16 and its border, also when it shows no line.
export const sheetFooterLineHeight = 30;
export const sheetFooterMinHeight = 2 * 16 + 2 + sheetFooterLineHeight;

export function footerItems(s: PrintPaperSettings): FooterItem[] {
  const items: FooterItem[] = [];
  if (s.showAddress && s.address !== "") items.push("address");
  if (s.showPhoneNumber && s.phoneNumber !== "") items.push("phoneNumber");
  if (s.showNote && s.note !== "") items.push("note");
  return items;
}

// A negative margin pushes nothing up; a margin beyond the sheet leaves no room for results.
export function topMargin(s: PrintPaperSettings): number {
  return sheetLayout(s.mode) === "Base" ? 0 : Math.max(0, s.margin);
}
