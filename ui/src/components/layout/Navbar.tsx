import { Divider, Image, Stack } from "@mantine/core";
import { memo } from "react";
import { useLocation } from "react-router";

import { footerHeight, navbarWidth } from "@/config/constants";
import { useTranslator } from "@/i18n/I18nProvider";

import { bottomNavGroup, isNavItemActive, type NavEntry, topNavGroups } from "./navigation";
import { NavItem } from "./NavItem";

function NavGroup({ items, path }: { items: NavEntry[]; path: string }) {
  const translate = useTranslator();
  return (
    <Stack gap={4} align="center">
      {items.map(({ path: itemPath, label, icon: Icon }) => (
        <NavItem
          key={itemPath}
          path={itemPath}
          icon={<Icon />}
          label={translate(label)}
          active={isNavItemActive(itemPath, path)}
        />
      ))}
    </Stack>
  );
}

// Drawn again when the path changes, not with the screen beside it.
export const Navbar = memo(function Navbar() {
  const { pathname } = useLocation();
  return (
    <Stack
      component="nav"
      gap={0}
      py="sm"
      px={8}
      w={navbarWidth}
      h={`calc(100vh - ${footerHeight}px)`}
      style={{ flex: "none", backgroundColor: "rgb(from var(--mantine-color-gray-8) r g b / 30%)" }}
    >
      <Image src="/logo.svg" alt="" w={42} h={42} mx="auto" />
      <Divider color="gray.8" my="sm" />
      <Stack justify="space-between" align="center" style={{ flex: 1 }}>
        <Stack gap="xl" align="center">
          {topNavGroups.map((items) => (
            <NavGroup key={items[0].path} items={items} path={pathname} />
          ))}
        </Stack>
        <NavGroup items={bottomNavGroup} path={pathname} />
      </Stack>
    </Stack>
  );
});
