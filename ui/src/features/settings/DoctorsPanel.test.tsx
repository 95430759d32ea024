// @vitest-environment jsdom
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";

import { installFakeTransport } from "@/platform/fake";
import { shownNotifications } from "@/testing/notifications";
import { renderScreen } from "@/testing/renderScreen";
import { typeInto } from "@/testing/typing";

import { DoctorsPanel } from "./DoctorsPanel";

const failed = "The command could not be completed.";
const stored = [{ id: "d1", name: "Dr. Sara Nouri" }];
// The kit takes 200 ms (and a frame or two) to close a dialog before it removes it: looked at
// later than that, a dialog closed on the refusal is gone, not caught on its way out.
const pastClosingTransition = () => new Promise((resolve) => setTimeout(resolve, 600));

// The list as the panel first reads it, then as read again after the refused save.
function listAnswers(afterRefusal: "stored" | "refused") {
  let reads = 0;
  return () => (reads++ === 0 || afterRefusal === "stored" ? stored : Promise.reject(failed));
}

describe("adding a doctor whose save is refused", () => {
  // The back end refuses a taken name as it refuses any other failed write.
  it.each([
    [
      "a name another doctor holds",
      "Dr. Sara Nouri",
      listAnswers("stored"),
      { taken: true, notifications: [] },
    ],
    [
      "a free name",
      "Dr. Omar Aziz",
      listAnswers("stored"),
      { taken: false, notifications: ["Error: The action could not be completed"] },
    ],
    [
      "a name, the list then unreadable",
      "Dr. Sara Nouri",
      listAnswers("refused"),
      { taken: false, notifications: ["Error: The action could not be completed"] },
    ],
  ])(
    "%s: says the name is taken only when it is, and keeps the dialog",
    async (_, name, list, expected) => {
      const fake = installFakeTransport()
        .answer("doctors_list", list)
        .refuse("doctors_create", failed);
      renderScreen(<DoctorsPanel />, { fake });
      expect(await screen.findByText("Dr. Sara Nouri")).toBeTruthy();

      const user = userEvent.setup();
      await user.click(screen.getByRole("button", { name: "Add" }));
      await typeInto(user, await screen.findByRole("textbox", { name: "Name" }), name);
      await user.click(screen.getByRole("button", { name: "Save" }));

      await waitFor(() => expect(fake.callsTo("doctors_create")).toHaveLength(1));
      const save = screen.getByRole("button", { name: "Save" });
      await waitFor(() => expect(save.hasAttribute("data-loading")).toBe(false));
      await pastClosingTransition();
      expect(screen.getByRole("dialog")).toBeTruthy();
      expect(screen.queryByText("A doctor with this name already exists") !== null).toBe(
        expected.taken,
      );
      expect(shownNotifications()).toEqual(expected.notifications);
      expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Name" }).value).toBe(name);
      expect(screen.getByRole("button", { name: "Save" }).hasAttribute("data-loading")).toBe(false);
    },
  );
});
