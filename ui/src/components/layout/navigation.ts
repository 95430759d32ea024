import {
  type Icon,
  IconClipboardHeart,
  IconHelpCircle,
  IconHome,
  IconSettings,
  IconTestPipe,
  IconUsersGroup,
  IconWallet,
} from "@tabler/icons-react";

import type { DictionaryKey } from "@/i18n/dictionary";

export type NavEntry = { path: string; label: DictionaryKey; icon: Icon };

// The navigation bar's items: three groups at its top, one at its bottom.
export const topNavGroups: NavEntry[][] = [
  [{ path: "/", label: "home", icon: IconHome }],
  [
    { path: "/patients", label: "patients", icon: IconUsersGroup },
    { path: "/visits", label: "visits", icon: IconClipboardHeart },
    { path: "/tests", label: "tests", icon: IconTestPipe },
  ],
  [{ path: "/finance", label: "finance", icon: IconWallet }],
];

export const bottomNavGroup: NavEntry[] = [
  { path: "/settings", label: "settings", icon: IconSettings },
  { path: "/help", label: "help", icon: IconHelpCircle },
];

// Home is active on "/" alone; every other item on every path that begins with its own
// (the Patients item on "/patients/edit/5" too).
export function isNavItemActive(itemPath: string, path: string): boolean {
  return itemPath === "/" ? path === "/" : path.startsWith(itemPath);
}
