import path from "node:path";
import { fileURLToPath } from "node:url";

import { RuleTester } from "eslint";
import tseslint from "typescript-eslint";
import { describe, it } from "vitest";

import layers from "./layers.js";

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

const src = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../src");
const at = (file) => path.join(src, file);
const tester = new RuleTester({ languageOptions: { parser: tseslint.parser } });

const valid = [
  ["features/login/LoginPage.tsx", 'import { commands } from "@/api/commands";'],
  ["features/login/LoginPage.tsx", 'import type { AppData } from "@/bindings";'],
  ["features/login/logIn.ts", 'import { seedDefaultTests } from "@/catalogueSeed/seed";'],
  ["features/login/LoginPage.tsx", 'import { logIn } from "./logIn";'],
  ["features/login/LoginPage.tsx", 'import { logIn } from "@/features/login/logIn";'],
  [
    "features/login/LoginPage.tsx",
    'import { Button } from "@mantine/core"; import { useState } from "react";',
  ],
  ["features/login/parts/Field.tsx", 'import { logIn } from "../logIn";'],
  ["app/App.tsx", 'import { LoginPage } from "@/features/login/LoginPage";'],
  ["app/App.tsx", 'import { startup } from "./startup";'],
  ["main.tsx", 'import { App } from "./app/App";'],
  ["bindings.ts", 'import { callCommand } from "./platform";'],
  [
    "api/commands.ts",
    'import { callCommand } from "@/platform"; export * from "./onlinePlatform";',
  ],
  ["catalogueSeed/seed.ts", 'import { commands } from "@/api/commands";'],
  ["features/visits/VisitScreen.tsx", 'import { usePrintVisit } from "@/print/usePrintVisit";'],
  ["print/usePrintVisit.ts", 'import { useNotify } from "@/components/notify";'],
];

const invalid = [
  // A screen never reaches into another screen, nor into what composes the screens.
  [
    "features/login/LoginPage.tsx",
    'import { X } from "@/features/session/InvalidTokenPage";',
    "featureImport",
  ],
  [
    "features/login/LoginPage.tsx",
    'import { X } from "@/features/../features/session/X";',
    "featureImport",
  ],
  ["features/login/LoginPage.tsx", 'import { App } from "@/app/App";', "featureImport"],
  ["features/login/LoginPage.tsx", 'export { X } from "@/features/session/X";', "featureImport"],
  ["features/login/LoginPage.tsx", 'const m = import("@/features/session/X");', "featureImport"],
  // Relative imports stay inside their folder.
  ["features/login/LoginPage.tsx", 'import { X } from "../session/X";', "climbsOut"],
  ["features/login/LoginPage.tsx", 'import { commands } from "../../api/commands";', "climbsOut"],
  [
    "features/login/parts/Field.tsx",
    'import { commands } from "../../../api/commands";',
    "climbsOut",
  ],
  ["api/commands.ts", 'import { commands } from "../bindings";', "climbsOut"],
  ["state/atoms.ts", 'import config from "../../vite.config";', "climbsOut"],
  // Shared folders stay below the screens.
  ["api/commands.ts", 'import { logIn } from "@/features/login/logIn";', "sharedImport"],
  ["components/notify.ts", 'import { startup } from "@/app/startup";', "sharedImport"],
  [
    "print/PrintSheet.tsx",
    'import { PrintPage } from "@/features/print/PrintPage";',
    "sharedImport",
  ],
  ["bindings.ts", 'import { App } from "./app/App";', "sharedImport"],
];

tester.run("layers", layers.rules.layers, {
  valid: valid.map(([file, code]) => ({ filename: at(file), code })),
  invalid: invalid.map(([file, code, messageId]) => ({
    filename: at(file),
    code,
    errors: [{ messageId }],
  })),
});
