import { Group, Loader, type MantineColor, UnstyledButton } from "@mantine/core";
import type { ReactNode } from "react";

import classes from "./FooterBadge.module.css";

// A small clickable text of the footer. While `loading` it shows a loader in place of its icon
// and takes no click, so a running action is not started twice.
export function FooterBadge({
  leftSection,
  children,
  onClick,
  warning,
  loading,
  c,
  bg,
}: {
  leftSection?: ReactNode;
  children: ReactNode;
  onClick?: () => void;
  warning?: boolean;
  loading?: boolean;
  c?: MantineColor;
  bg?: MantineColor;
}) {
  return (
    <UnstyledButton
      className={classes.badge}
      onClick={onClick}
      disabled={loading}
      data-warning={warning || undefined}
      c={warning ? "orange.0" : c}
      bg={warning ? "orange" : bg}
    >
      <Group gap={4} wrap="nowrap">
        <span className={classes.slot}>
          {loading ? <Loader size={14} color="gray.4" /> : leftSection}
        </span>
        {children}
      </Group>
    </UnstyledButton>
  );
}
