import { createSpotlight } from "@mantine/spotlight";

// The open-visit palette's own store: only the home screen's buttons open it (no shortcut).
export const [openVisitPaletteStore, openVisitPalette] = createSpotlight();
