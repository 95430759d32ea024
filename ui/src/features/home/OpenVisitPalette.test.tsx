// @vitest-environment jsdom
import { act, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createStore } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeTransport } from "@/platform/fake";
import { appDataAtom } from "@/state/atoms";
import { renderScreen } from "@/testing/renderScreen";

import { HomePage } from "./HomePage";

const emptyPage = { data: [], totalItems: 0, totalPages: 0 };
const patient = (id: string, name: string) => ({
  id,
  name,
  gender: "Female",
  phoneNumber: `0770 000 00${id}`,
});
const registered = [
  patient("1", "Sara Ali"),
  patient("2", "Sama Hadi"),
  patient("3", "Hana Karim"),
];

describe("the open-visit palette", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("keeps the entries shown before when a search fails after its retries", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = installFakeTransport()
      .answer("visits_list", emptyPage)
      .answer("patients_list", ({ search }: { search: string }) =>
        search === "Sa"
          ? Promise.reject("The command could not be completed.")
          : { ...emptyPage, data: registered, totalItems: 3 },
      );
    const store = createStore();
    store.set(appDataAtom, { token: "t", auth: "Authenticated", locale: "en" });
    renderScreen(<HomePage />, { fake, store });

    const user = userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
    await user.click(await screen.findByRole("button", { name: "Open visit" }));
    expect(await screen.findByText("Hana Karim")).toBeTruthy();

    await user.type(screen.getByPlaceholderText("Open visit"), "Sa");
    // Three retries, 1, 2 and 4 s apart.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(7_500);
    });
    expect(
      fake.callsTo("patients_list").filter((args) => (args as { search: string }).search === "Sa"),
    ).toHaveLength(4);
    for (const { name } of registered) expect(screen.getByText(name)).toBeTruthy();
  });
});
