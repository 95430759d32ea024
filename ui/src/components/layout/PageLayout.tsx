import { Box, Container, ScrollArea, Space } from "@mantine/core";
import type { ReactNode } from "react";

import { asideWidth, footerHeight } from "@/config/constants";

import { Footer } from "./Footer";
import { Navbar } from "./Navbar";

export type PageSize = "xs" | "sm" | "lg";

// The frame of every routed screen but the print page: navigation bar, the screen's scrolling
// column of width `size`, an optional side column, and the footer. The columns keep their
// widths in narrow windows too; the window opens wider than the layout's breakpoint. The
// columns end above the footer, so that what ends a screen scrolls clear of it.
const columnHeight = `calc(100vh - ${footerHeight}px)`;

export function PageLayout({
  children,
  size = "lg",
  aside,
}: {
  children: ReactNode;
  size?: PageSize;
  aside?: ReactNode;
}) {
  return (
    <>
      <Box style={{ display: "flex", height: "100vh" }}>
        <Navbar />
        <ScrollArea h={columnHeight} style={{ flex: 1, minWidth: 0 }}>
          <Container size={size} p="xl" mih={columnHeight}>
            {children}
          </Container>
        </ScrollArea>
        {aside !== undefined && (
          <Box component="aside" px="sm" w={asideWidth} style={{ flex: "none" }}>
            <ScrollArea h={columnHeight}>
              <Space h="md" />
              {aside}
              <Space h="md" />
            </ScrollArea>
          </Box>
        )}
      </Box>
      <Footer />
    </>
  );
}
