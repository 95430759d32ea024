// @vitest-environment jsdom
import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeTransport } from "@/platform/fake";
import { renderScreen } from "@/testing/renderScreen";

import { TestsPage } from "./TestsPage";

type ListArgs = { page: number; search: string; sortBy: string };

// A catalogue of 60 tests "Test 1" ... "Test 60"; a page holds 25 of those whose name holds the
// search text.
function catalogueList(args: unknown) {
  const { page, search } = args as ListArgs;
  const names = Array.from({ length: 60 }, (_, i) => `Test ${i + 1}`).filter((name) =>
    name.includes(search),
  );
  const rows = names.slice((page - 1) * 25, page * 25);
  return {
    data: rows.map((name) => ({ id: name, name, price: 1000, parametersCount: 1, visitsCount: 0 })),
    totalItems: names.length,
    totalPages: Math.ceil(names.length / 25),
  };
}

function renderTestsPage() {
  const fake = installFakeTransport()
    .answer("tests_statistics", { testsCount: 60, usedTestsCount: 0, mostCommon: [] })
    .answer("tests_list", catalogueList);
  renderScreen(<TestsPage />, { fake, at: "/tests" });
  return fake;
}

const listCalls = (calls: unknown[]) =>
  (calls as ListArgs[]).map(({ page, search }) => ({ page, search }));

describe("the tests page", { timeout: 30_000 }, () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("asks for a new search once, at its first page, also from a later page", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = renderTestsPage();
    expect(await screen.findByText("Test 1")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "3" }));
    expect(await screen.findByText("Test 51")).toBeTruthy();

    const before = fake.callsTo("tests_list").length;
    const field = screen.getByPlaceholderText("Search tests");
    fireEvent.change(field, { target: { value: "Test 5" } });
    // While the typing rests nothing is asked and the page shown stays.
    expect(fake.callsTo("tests_list")).toHaveLength(before);
    expect(screen.getByText("Test 51")).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });

    expect(listCalls(fake.callsTo("tests_list").slice(before))).toEqual([
      { page: 1, search: "Test 5" },
    ]);
    const table = screen.getByRole("table");
    expect(await within(table).findByText("Test 50")).toBeTruthy();
    expect(within(table).getByText("Test 5")).toBeTruthy();
  });

  it("highlights the row under the pointer", async () => {
    renderTestsPage();
    expect(await screen.findByText("Test 1")).toBeTruthy();
    expect(screen.getByRole("table").hasAttribute("data-highlight-on-hover")).toBe(true);
  });
});
