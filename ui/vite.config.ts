import { fileURLToPath } from "node:url";

import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vitest/config";

import {
  chatUrlPrefix,
  defaultApiUrl,
  defaultChatUrl,
  demoVideosUrl,
  platformAddresses,
} from "./src/config/addresses.ts";

// The platform's address is a build setting: the page's constants and its content-security
// policy both come from it, so one build talks to exactly one platform.
const addresses = platformAddresses(process.env.ORU_API_URL || defaultApiUrl);
// So is the click-to-chat page that a patient's phone number opens.
const chatUrl = chatUrlPrefix(process.env.ORU_CHAT_URL || defaultChatUrl);

function contentSecurityPolicy(): Plugin {
  return {
    name: "oru-content-security-policy",
    transformIndexHtml: {
      order: "pre",
      // The demo-video page is the one foreign page a frame may show.
      handler: (html) =>
        html
          .replace("%ORU_CONNECT_SOURCES%", addresses.connectSources.join(" "))
          .replace("%ORU_DEMO_VIDEOS%", demoVideosUrl),
    },
  };
}

// The component kit's id hook gives each component React's id, then swaps it for a random
// one in a layout effect after mounting (a guard for server rendering and old React), so every
// input, tooltip, popover and accordion of a screen is drawn a second time just after it
// first appears. This page is rendered in the window only, by React 19 in one root, where
// React's id alone is unique: the hook is served with that id and nothing swapped.
const reactIdOnly = `import { useId as useReactId } from "react";
export function useId(staticId) {
  const reactId = useReactId();
  return typeof staticId === "string" ? staticId : \`mantine-\${reactId.replace(/[^A-Za-z0-9_-]/g, "")}\`;
}
`;

function componentIdsOnce(): Plugin {
  return {
    name: "oru-component-ids-once",
    enforce: "pre",
    load(id) {
      return /[\\/]@mantine[\\/]hooks[\\/]esm[\\/]use-id[\\/]use-id\.mjs$/.test(id)
        ? reactIdOnly
        : null;
    },
  };
}

export default defineConfig({
  plugins: [react(), contentSecurityPolicy(), componentIdsOnce()],
  // `@/x` is ui/src/x, in the build and in the tests alike (tsconfig.json says the same to tsc).
  resolve: {
    alias: [{ find: /^@\//, replacement: fileURLToPath(new URL("./src/", import.meta.url)) }],
  },
  define: {
    __ORU_API_BASE_URL__: JSON.stringify(addresses.apiBaseUrl),
    __ORU_SOCKET_SERVER_URL__: JSON.stringify(addresses.socketServerUrl),
    __ORU_CHAT_URL__: JSON.stringify(chatUrl),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The host serves one script and one style sheet from its compiled-in asset table.
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "eslint/**/*.test.js"],
    environment: "node",
    // The component tests of the screens ask for a DOM per file; this readies it for the kit.
    setupFiles: ["src/testing/setupDom.ts"],
    // Dates are computed on the local clock: the tests run in a fixed zone three hours ahead
    // of UTC, whatever the machine's zone.
    env: { TZ: "Asia/Baghdad" },
  },
});
