// The interface's lint: the recommended JavaScript and type-aware TypeScript rules, the React hooks
// rules, the import rule that keeps screens apart (eslint/layers.js) and one order of imports.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import simpleImportSort from "eslint-plugin-simple-import-sort";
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
    // Imports in blocks, each sorted: side effects (kept in their order), Node's own modules,
    // packages, the other units of the interface (`@/`), then the file's own folder.
    // `eslint --fix` puts them in order.
    files: ["**/*.{js,ts,tsx}"],
    plugins: { "simple-import-sort": simpleImportSort },
    rules: {
      "simple-import-sort/imports": [
        "error",
        { groups: [["^\\u0000"], ["^node:"], ["^@?\\w"], ["^@/"], ["^\\."]] },
      ],
      "simple-import-sort/exports": "error",
    },
  },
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
