import { Box } from "@mantine/core";
import type { ReactNode } from "react";

import { a4Height, a4Width } from "@/config/constants";

import { PrintSheet, type PrintSheetProps } from "./PrintSheet";

// A printout scaled down on screen, as the settings show it: every sheet in a frame of its own,
// one under the other. Nothing prints and nothing closes.
export function SheetPreview({
  scale,
  ...sheet
}: Omit<PrintSheetProps, "print" | "onAfterPrint" | "frame"> & { scale: number }) {
  const frame = (drawn: ReactNode, index: number) => (
    <Box
      w={a4Width * scale}
      h={a4Height * scale}
      mx="auto"
      mt={index > 0 ? "md" : 0}
      style={{
        position: "relative",
        overflow: "hidden",
        border: "1px solid var(--mantine-color-gray-3)",
        borderRadius: 8,
      }}
    >
      {/* Pinned to the frame's left edge: in a right-to-left page the full-width sheet would
          otherwise start off the frame's left side and shrink towards it, out of sight. */}
      <Box
        style={{
          position: "absolute",
          top: 0,
          left: 0,
          transform: `scale(${scale})`,
          transformOrigin: "top left",
          width: a4Width,
        }}
      >
        {drawn}
      </Box>
    </Box>
  );
  return <PrintSheet {...sheet} print={false} frame={frame} />;
}
