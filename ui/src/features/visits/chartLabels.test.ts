import { describe, expect, it } from "vitest";

import { weekdayLabel } from "./chartLabels";

// The tests run three hours ahead of UTC (vite.config.ts).
describe("weekdayLabel", () => {
  it.each([
    ["2026-12-07T00:00:00+00:00", "Mon"],
    ["2026-12-12T00:00:00+00:00", "Sat"],
    ["2026-12-13T00:00:00+00:00", "Sun"],
    // Read on the local clock: 22:00 UTC on a Sunday is Monday here.
    ["2026-12-13T22:00:00+00:00", "Mon"],
    ["", ""],
  ])("%j gives %j", (date, label) => {
    expect(weekdayLabel(date)).toBe(label);
  });
});
