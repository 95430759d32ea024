import { Group } from "@mantine/core";
import { memo } from "react";

import { footerHeight } from "@/config/constants";

import { ConnectionBadge } from "./ConnectionBadge";
import { LogoutBadge } from "./LogoutBadge";
import { UpdateBadge } from "./UpdateBadge";

// The strip at the bottom of the window, over everything else of the page. Its badges read
// their own state: the screen above does not draw it again.
export const Footer = memo(function Footer() {
  return (
    <Group
      component="footer"
      justify="space-between"
      align="stretch"
      wrap="nowrap"
      h={footerHeight}
      pe="md"
      c="white"
      fz={14}
      style={{
        position: "fixed",
        insetInline: 0,
        bottom: 0,
        zIndex: 1000,
        backgroundColor: "transparent",
      }}
    >
      <Group gap={0} align="stretch" wrap="nowrap">
        <ConnectionBadge />
        <UpdateBadge />
      </Group>
      <LogoutBadge />
    </Group>
  );
});
