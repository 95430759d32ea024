import { describe, expect, it } from "vitest";

import { settleSearch } from "./pagedSearch";

describe("settleSearch", () => {
  it.each([
    {
      name: "a new text from a later page: its first page",
      current: { page: 3, search: "ali" },
      text: "alia",
      next: { page: 1, search: "alia" },
    },
    {
      name: "the search cleared: the first page of everything",
      current: { page: 2, search: "ali" },
      text: "",
      next: { page: 1, search: "" },
    },
    {
      name: "the first search",
      current: { page: 4, search: "" },
      text: "a",
      next: { page: 1, search: "a" },
    },
  ])("$name", ({ current, text, next }) => {
    expect(settleSearch(current, text)).toEqual(next);
  });

  // Typing that comes back to the settled text before it rests: the same state, so nothing is
  // drawn or asked again and the page stays.
  it("keeps the state itself for the text already settled", () => {
    const current = { page: 3, search: "ali" };
    expect(settleSearch(current, "ali")).toBe(current);
  });
});
