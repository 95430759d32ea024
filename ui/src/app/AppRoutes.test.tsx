// @vitest-environment jsdom
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeTransport } from "@/platform/fake";
import { operations } from "@/platform/operations";
import { renderScreen } from "@/testing/renderScreen";

import { AppRoutes } from "./AppRoutes";

const emptyPage = { data: [], totalItems: 0, totalPages: 0 };

describe("a screen that fails while it is drawn", { timeout: 30_000 }, () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("shows the recovery view with its title in the frame, logs the failure without the data, and leads back home", async () => {
    // React reports the caught error on the console as well; that report is not under test.
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    // A visit whose test list is missing: the visit screen cannot draw it.
    const fake = installFakeTransport()
      .answer("visits_retrieve", {
        id: "visit-7f3a",
        price: 0,
        note: "Sara Ali",
        tests: null,
        requestedTests: [],
        patient: null,
      })
      .answer("tests_list_all", [])
      .answer("doctors_list", [])
      .answer("visits_list", emptyPage)
      .answer(operations.logWrite, null);
    renderScreen(<AppRoutes />, { fake, at: "/visits/visit-7f3a" });

    const message = await screen.findByText(
      "This screen could not be shown. Go back to the home screen and try again.",
    );
    const recovery = message.closest<HTMLElement>("[data-screen=recovery]");
    if (recovery === null) throw new Error("the message is not in the recovery view");
    expect(
      within(recovery).getByRole("heading", { name: "Oops! something went wrong" }),
    ).toBeTruthy();
    // Inside the frame: the navigation is still there.
    expect(screen.getByRole("link", { name: "Visits" })).toBeTruthy();

    await waitFor(() => expect(fake.callsTo(operations.logWrite)).not.toHaveLength(0));
    const records = fake.callsTo(operations.logWrite) as { level: string; message: string }[];
    expect(records[0]).toEqual({
      level: "error",
      message: "the screen of /visits/:id failed while drawn: TypeError",
    });

    await userEvent.click(within(recovery).getByRole("link", { name: "Home" }));
    expect(await screen.findByText("No active visit")).toBeTruthy();
    expect(screen.queryByText(/could not be shown/)).toBeNull();
  });
});
