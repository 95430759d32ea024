import { describe, expect, it } from "vitest";

import { formatNumber, formatPercent } from "./number";
import { pagingText } from "./paging";

describe("number format", () => {
  it.each([
    [1234567, "en-US", "1,234,567"],
    [1234567, "de-DE", "1.234.567"],
    [0, "en-US", "0"],
    [1250000, "en-US", "1,250,000"],
    [-1250, "en-US", "-1,250"],
    [-4294967296, "de-DE", "-4.294.967.296"],
  ])("%d in %s", (value, locale, expected) => {
    expect(formatNumber(value, locale)).toBe(expected);
  });

  it("follows the web view's own format when no locale is given", () => {
    expect(formatNumber(1234567)).toBe(new Intl.NumberFormat().format(1234567));
  });

  it.each([
    [33.3333, "33.3%"],
    [-50, "-50%"],
    [0, "0%"],
    [12.06, "12.1%"],
  ])("percentage %d", (value, expected) => {
    expect(formatPercent(value, "en-US")).toBe(expected);
  });
});

describe("paging strip", () => {
  it.each([
    [1, 20, 41, "1 - 20 / 41"],
    [3, 1, 41, "41 - 41 / 41"],
    [2, 20, 40, "21 - 40 / 40"],
    [1, 0, 0, "No records"],
  ])("page %d with %d rows of %d", (page, rows, total, expected) => {
    expect(pagingText(page, rows, total)).toBe(expected);
  });
});
