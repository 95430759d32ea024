import { ActionIcon, Tooltip } from "@mantine/core";
import type { ReactNode } from "react";
import { Link } from "react-router";

// A square link of the navigation bar, its label in a tooltip at its side. The active item is
// drawn as a hovered one.
export function NavItem({
  path,
  icon,
  label,
  active,
}: {
  path: string;
  icon: ReactNode;
  label: string;
  active: boolean;
}) {
  return (
    <Tooltip label={label} position="right" withArrow offset={16}>
      <ActionIcon
        component={Link}
        to={path}
        size={42}
        variant="subtle-gray"
        data-active={active}
        aria-label={label}
      >
        {icon}
      </ActionIcon>
    </Tooltip>
  );
}
