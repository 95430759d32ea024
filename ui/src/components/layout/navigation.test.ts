import { describe, expect, it } from "vitest";

import { bottomNavGroup, isNavItemActive, topNavGroups } from "./navigation";

const items = [...topNavGroups.flat(), ...bottomNavGroup].map((item) => item.path);

describe("active navigation item", () => {
  it.each([
    ["/", ["/"]],
    ["/patients", ["/patients"]],
    ["/patients/add", ["/patients"]],
    ["/patients/edit/5", ["/patients"]],
    ["/patients/0b6f2c1e-8d7a-4d0e-9d55-3c1f0a2b4c6d", ["/patients"]],
    ["/visits/0b6f2c1e-8d7a-4d0e-9d55-3c1f0a2b4c6d", ["/visits"]],
    ["/tests/add", ["/tests"]],
    ["/tests/edit/7", ["/tests"]],
    ["/finance", ["/finance"]],
    ["/settings", ["/settings"]],
    ["/help", ["/help"]],
    ["/print/visits", []],
    ["/unknown", []],
  ])("on %s", (path, active) => {
    expect(items.filter((item) => isNavItemActive(item, path))).toEqual(active);
  });

  it("lists the items in their groups: three at the top, settings and help at the bottom", () => {
    expect(topNavGroups.map((group) => group.map((item) => item.label))).toEqual([
      ["home"],
      ["patients", "visits", "tests"],
      ["finance"],
    ]);
    expect(bottomNavGroup.map((item) => item.label)).toEqual(["settings", "help"]);
  });
});
