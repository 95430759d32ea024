import { describe, expect, it } from "vitest";

import { phoneDisplay } from "./phone";

describe("phoneDisplay", () => {
  it.each([
    // Numbers of the default region, written nationally: country code instead of the trunk 0.
    ["07701234567", "+964 770 123 4567"],
    ["0770 123 4567", "+964 770 123 4567"],
    ["7701234567", "+964 770 123 4567"],
    // Written internationally, in this region or another.
    ["+9647501234567", "+964 750 123 4567"],
    ["009647701234567", "+964 770 123 4567"],
    ["+442079460958", "+44 20 7946 0958"],
    // Not a valid number: shown as stored.
    ["0770", "0770"],
    ["01234", "01234"],
    ["call me", "call me"],
    ["", ""],
  ])("%j shows as %j", (stored, shown) => {
    expect(phoneDisplay(stored)).toBe(shown);
  });
});
