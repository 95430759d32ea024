// @vitest-environment jsdom
import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { HomePage } from "@/features/home/HomePage";
import { installFakeTransport } from "@/platform/fake";

import { renderScreen } from "./renderScreen";

const emptyPage = { data: [], totalItems: 0, totalPages: 0 };

describe("a screen rendered for a component test", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("reads through the fake host and draws what it answered", async () => {
    const fake = installFakeTransport().answer("visits_list", emptyPage);
    renderScreen(<HomePage />, { fake });
    expect(await screen.findByText("No active visit")).toBeTruthy();
    expect(fake.names()).toContain("visits_list");
  });

  it("reports a read that failed after its retries with the load-failure notification", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeTransport().refuse(
      "visits_list",
      "The command could not be completed.",
    );
    renderScreen(<HomePage />, { fake });
    // Three retries, 1, 2 and 4 s apart; a notification closes by itself 4 s after it shows.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(7_500);
    });
    expect(await screen.findByText("Could not load the data")).toBeTruthy();
    expect(fake.callsTo("visits_list")).toHaveLength(4);
  });
});
