// The parts of the printed sheet that the print paper settings choose. Pure.
import type { PrintPaperSettings } from "@/bindings";

export type SheetLayout = "Base" | "Designless" | "Predesigned";

export const sheetPadding = 20;
export const logoSize = 160;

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

// A negative margin pushes nothing up; a margin beyond the sheet leaves no room for results.
export function topMargin(s: PrintPaperSettings): number {
  return sheetLayout(s.mode) === "Base" ? 0 : Math.max(0, s.margin);
}
