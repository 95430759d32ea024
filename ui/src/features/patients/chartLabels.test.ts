import { describe, expect, it } from "vitest";

import { dayOfMonthLabel } from "./chartLabels";

// The tests run three hours ahead of UTC (vite.config.ts).
describe("dayOfMonthLabel", () => {
  it.each([
    ["2026-12-05T00:00:00+00:00", "5"],
    ["2026-12-31T00:00:00+00:00", "31"],
    // Read on the local clock: 22:00 UTC is already the next day here.
    ["2026-11-30T22:00:00+00:00", "1"],
    ["", ""],
    ["not a date", ""],
  ])("%j gives %j", (date, label) => {
    expect(dayOfMonthLabel(date)).toBe(label);
  });
});
