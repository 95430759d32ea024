// @vitest-environment jsdom
import { focusManager } from "@tanstack/react-query";
import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { VisitFull } from "@/bindings";
import { installFakeTransport } from "@/platform/fake";
import { shownNotifications } from "@/testing/notifications";
import { renderScreen } from "@/testing/renderScreen";

import { VisitPage } from "./VisitPage";

function visitWithResult(value: string): VisitFull {
  return {
    id: "visit-1",
    price: 10000,
    note: "",
    datetime: "2026-03-15T10:00:00+00:00",
    sentToDoctor: false,
    requestedBy: "",
    requestedTests: [],
    patient: {
      id: "patient-1",
      name: "Sara Ali",
      gender: "Female",
      birthDate: "",
      address: "",
      phoneNumber: "",
      maritalStatus: "",
      job: "",
      bloodType: "",
      isSmoker: "",
      isAlcoholic: "",
      isDeleted: false,
      createdAt: "2026-03-15T10:00:00+00:00",
    },
    tests: [
      {
        id: "visit-test-1",
        name: "Ferritin",
        price: 10000,
        parameters: [
          {
            id: "parameter-1",
            fieldType: "Numeric",
            name: "Ferritin",
            unit: "ng/mL",
            normal: { min: 0, max: 1 },
            choices: [],
            value,
          },
        ],
      },
    ],
  };
}

describe("the address of a visit that does not exist", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("says so once the reading has failed after its retries, and leads back home", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // The back end refuses an unknown visit id with its fixed failure text.
    const fake = installFakeTransport()
      .refuse("visits_retrieve", "The command could not be completed.")
      .answer("tests_list_all", [])
      .answer("doctors_list", []);
    renderScreen(<VisitPage />, {
      fake,
      at: "/visits/no-such-visit",
      path: "/visits/:id",
      routes: { "/": <p>home screen</p> },
    });

    expect(await screen.findByText("Loading...")).toBeTruthy();
    // Three retries, 1, 2 and 4 s apart; a notification would still be shown half a second on.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(7_500);
    });
    expect(fake.callsTo("visits_retrieve")).toEqual(Array(4).fill({ id: "no-such-visit" }));
    expect(screen.getByText("Visit not found")).toBeTruthy();
    expect(
      screen.getByText("There is no visit at this address, or it could not be read"),
    ).toBeTruthy();
    expect(screen.queryByText("Loading...")).toBeNull();
    expect(shownNotifications()).toEqual([]);

    const user = userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
    const panel = screen.getByText("Visit not found").closest<HTMLElement>("[data-screen]");
    expect(panel?.dataset.screen).toBe("visit-missing");
    await user.click(within(panel!).getByRole("link", { name: "Home" }));
    expect(await screen.findByText("home screen")).toBeTruthy();
  });

  it("keeps a visit shown, and reports the failure, when a later reading of it fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeTransport()
      .answer("visits_retrieve", visitWithResult("0.50"))
      .answer("tests_list_all", [])
      .answer("doctors_list", []);
    renderScreen(<VisitPage />, { fake, at: "/visits/visit-1", path: "/visits/:id" });
    expect(await screen.findByText("Sara Ali")).toBeTruthy();

    fake.refuse("visits_retrieve", "The command could not be completed.");
    act(() => {
      focusManager.setFocused(false);
      focusManager.setFocused(true);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(7_500);
    });
    expect(fake.callsTo("visits_retrieve")).toHaveLength(5);
    expect(screen.getByText("Sara Ali")).toBeTruthy();
    expect(screen.queryByText("Visit not found")).toBeNull();
    expect(shownNotifications()).toEqual(["Error: Could not load the data"]);
  });
});

function renderVisit(stored: string) {
  const fake = installFakeTransport()
    .answer("visits_retrieve", visitWithResult(stored))
    .answer("tests_list_all", [])
    .answer("doctors_list", [])
    .answer("visits_set_parameter_value", null);
  renderScreen(<VisitPage />, { fake, at: "/visits/visit-1", path: "/visits/:id" });
  return fake;
}

const sentValues = (calls: unknown[]) => (calls as { value: string }[]).map((call) => call.value);

describe("a numeric result on the visit screen", { timeout: 30_000 }, () => {
  // What is typed, what the field shows once it is left, and what is stored: the text shown,
  // without its grouping. A result's trailing zeros are significant.
  it.each([
    ["0.50", "0.50", "0.50"],
    ["5.0", "5.0", "5.0"],
    ["12500", "12,500", "12500"],
    ["12.", "12.", "12."],
    ["7", "7", "7"],
  ])("typed %j shows %j and stores %j, also when left again", async (typed, shown, stored) => {
    const user = userEvent.setup();
    const fake = renderVisit("");
    const field = await screen.findByRole<HTMLInputElement>("textbox", { name: "Ferritin" });
    await user.type(field, typed);
    await user.tab();
    await waitFor(() =>
      expect(sentValues(fake.callsTo("visits_set_parameter_value"))).toEqual([stored]),
    );
    expect(field.value).toBe(shown);

    await user.click(field);
    await user.tab();
    await waitFor(() =>
      expect(sentValues(fake.callsTo("visits_set_parameter_value"))).toEqual([stored, stored]),
    );
    expect(field.value).toBe(shown);
  });

  it("shows a stored result as it was stored", async () => {
    const user = userEvent.setup();
    const fake = renderVisit("0.50");
    const field = await screen.findByRole<HTMLInputElement>("textbox", { name: "Ferritin" });
    expect(field.value).toBe("0.50");
    await user.click(field);
    await user.tab();
    await waitFor(() =>
      expect(sentValues(fake.callsTo("visits_set_parameter_value"))).toEqual(["0.50"]),
    );
    expect(field.value).toBe("0.50");
  });
});
