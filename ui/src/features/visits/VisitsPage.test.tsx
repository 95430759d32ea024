// @vitest-environment jsdom
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeTransport } from "@/platform/fake";
import { renderScreen } from "@/testing/renderScreen";

import { VisitsPage } from "./VisitsPage";

const emptyPage = { data: [], totalItems: 0, totalPages: 0 };
const totals = [{ key: "duration", amount: 25000, allVisits: 3, newPatients: 0, comparedTo: null }];

// The window shown again: the document becomes visible and the cache reads what mounted
// screens use.
async function windowShownAgain() {
  await act(async () => {
    window.dispatchEvent(new Event("visibilitychange"));
    await Promise.resolve();
  });
}

describe("the visits page", { timeout: 30_000 }, () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("reads the list and the badges again when the window is shown again, also after days were picked", async () => {
    vi.useFakeTimers({ now: new Date(2026, 2, 15, 10, 0, 0), shouldAdvanceTime: true });
    const fake = installFakeTransport()
      .answer("visits_statistics", { dailyVisits: [] })
      .answer("visits_list", emptyPage)
      .answer("visits_finance_query", totals);
    renderScreen(<VisitsPage />, { fake, at: "/visits" });
    expect(await screen.findByText("25,000")).toBeTruthy();

    const counts = () => [
      fake.callsTo("visits_list").length,
      fake.callsTo("visits_finance_query").length,
    ];
    let [lists, badges] = counts();
    await windowShownAgain();
    await waitFor(() => expect(counts()).toEqual([lists + 1, badges + 1]));

    // Pick 10 March twice: a range of that one day.
    fireEvent.click(screen.getByRole("button", { name: "10 March 2026" }));
    fireEvent.click(screen.getByRole("button", { name: "10 March 2026" }));
    await waitFor(() => {
      const lastList = fake.callsTo("visits_list").at(-1) as {
        filter: { duration: { from: string } };
      };
      expect(lastList.filter.duration.from).toBe(
        new Date(2026, 2, 10).toISOString().slice(0, 19) + "+00:00",
      );
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });

    [lists, badges] = counts();
    await windowShownAgain();
    await waitFor(() => expect(counts()).toEqual([lists + 1, badges + 1]));
  });
});
