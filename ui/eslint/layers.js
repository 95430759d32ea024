// Who may import whom inside ui/src. Every file belongs to one unit: a top folder of src
// (`api`, `platform`, `print`, …), one screen's folder (`features/<screen>`), or a file at the
// top of src (`bindings`, `main`). The rule resolves each import to a path, so its spelling does not matter:
//   - a screen imports only its own folder, the shared units below and packages;
//   - a shared unit never imports a screen, `app` or `main` (only `app` puts screens together);
//   - a relative import never climbs out of its unit: `@/` names the other units.
import path from "node:path";
import { fileURLToPath } from "node:url";

const defaultRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../src");

// What a screen may import besides its own folder. `bindings` is the generated half of `api`
// (the records' types); `catalogueSeed` holds the default test catalogue that logging in seeds;
// `print` is the printout and the print action.
export const featureMayImport = [
  "api",
  "bindings",
  "catalogueSeed",
  "components",
  "config",
  "i18n",
  "platform",
  "print",
  "realtime",
  "state",
  "testing",
];

// The units that put the others together; nothing shared imports them. `testing` renders a
// screen inside the application's providers for the component tests, and only tests import it
// (eslint.config.js).
const composing = new Set(["app", "main", "testing"]);

// The unit of an absolute path, or null outside the source root.
export function unitOf(root, file) {
  const relative = path.relative(root, file);
  if (relative === "" || relative.startsWith("..") || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  if (parts[0] === "features") return parts.length > 2 ? `features/${parts[1]}` : "features";
  return parts.length > 1 ? parts[0] : parts[0].replace(/(\.d)?\.[cm]?[jt]sx?$/, "");
}

const isFeature = (unit) => unit.startsWith("features");

// The absolute path an import names, or null for a package.
function target(root, file, source) {
  if (source.startsWith("@/")) return path.join(root, source.slice(2));
  if (source === "." || source === ".." || source.startsWith("./") || source.startsWith("../")) {
    return path.resolve(path.dirname(file), source);
  }
  return null;
}

/** @type {import("eslint").Rule.RuleModule} */
const rule = {
  meta: {
    type: "problem",
    docs: {
      description:
        "Keep screens apart and shared folders below them; no relative import out of a folder",
    },
    schema: [
      { type: "object", properties: { root: { type: "string" } }, additionalProperties: false },
    ],
    messages: {
      climbsOut: "'{{source}}' climbs out of {{unit}}: import it as '@/{{alias}}'.",
      featureImport:
        "A screen imports only its own folder, {{allowed}} and packages, not '{{source}}' ({{target}}).",
      sharedImport: "{{unit}} is shared: it never imports '{{source}}' ({{target}}).",
    },
  },
  create(context) {
    const root = context.options[0]?.root ?? defaultRoot;
    const file = context.filename;
    const unit = unitOf(root, file);
    if (unit === null) return {};

    function check(node) {
      if (!node || node.type !== "Literal" || typeof node.value !== "string") return;
      const source = node.value;
      const resolved = target(root, file, source);
      if (resolved === null) return;
      const to = unitOf(root, resolved);
      if (source.startsWith("..") && to !== unit) {
        const alias = path.relative(root, resolved).split(path.sep).join("/");
        context.report({ node, messageId: "climbsOut", data: { source, unit, alias } });
        return;
      }
      if (to === null || to === unit) return;
      if (isFeature(unit)) {
        if (!featureMayImport.includes(to)) {
          context.report({
            node,
            messageId: "featureImport",
            data: { source, target: to, allowed: featureMayImport.join(", ") },
          });
        }
      } else if (!composing.has(unit) && (isFeature(to) || composing.has(to))) {
        context.report({ node, messageId: "sharedImport", data: { source, unit, target: to } });
      }
    }

    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
    };
  },
};

export default { meta: { name: "oru-layers" }, rules: { layers: rule } };
