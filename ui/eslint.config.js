// The interface's lint: the recommended JavaScript and type-aware TypeScript rules, the React hooks
// rules, and the import rule that keeps screens apart (eslint/layers.js).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

import layers from "./eslint/layers.js";

const testingOnly = {
  group: ["@/testing", "@/testing/*"],
  message: "Only tests render through @/testing.",
};
const startReadsBehindApi = {
  group: ["@/state/startReads"],
  message:
    "Read through the factories of @/api/queries, ahead with the hooks of @/api/screenReads.",
};

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  {
    files: ["**/*.js"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.node },
  },
  {
    files: ["src/**/*.{ts,tsx}", "vite.config.ts"],
    extends: [js.configs.recommended, tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { "react-hooks": reactHooks, oru: layers },
    rules: {
      "@typescript-eslint/no-explicit-any": "error",
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "oru/layers": "error",
    },
  },
  {
    // The component tests' rendering is for tests only.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}", "src/testing/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [testingOnly] }] },
  },
  {
    // Screens and widgets read through the query factories and the hooks beside them, never
    // through the start-read machinery underneath (this block restates the rule above, which it
    // replaces for these files).
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}", "src/testing/**", "src/api/**", "src/state/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [testingOnly, startReadsBehindApi] }] },
  },
  {
    // The host refuses a command with its message text, a string; the transports and the tests
    // that stand in for the host reject the same way.
    files: ["src/platform/**", "src/**/*.test.{ts,tsx}"],
    rules: { "@typescript-eslint/prefer-promise-reject-errors": "off" },
  },
);
