// @vitest-environment jsdom
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";

import { type FakeTransport, installFakeTransport } from "@/platform/fake";
import { shownNotifications } from "@/testing/notifications";
import { renderScreen } from "@/testing/renderScreen";
import { typeInto } from "@/testing/typing";

import { PatientAddPage } from "./PatientAddPage";

const emptyPage = { data: [], totalItems: 0, totalPages: 0 };
const settle = () => new Promise((resolve) => setTimeout(resolve, 100));

describe("saving a new patient from the home screen", () => {
  it.each([
    // The back end drops a creation that failed and answers null: the read-back finds nothing.
    [
      "the visit's creation stored nothing",
      (fake: FakeTransport) =>
        fake
          .answer("visits_create", null)
          .refuse("visits_retrieve", "The command could not be completed."),
    ],
    [
      "the visit's creation was refused",
      (fake: FakeTransport) => fake.refuse("visits_create", "The command could not be completed."),
    ],
  ])(
    "says the patient is saved and the visit not opened, and nothing more, when %s",
    async (_, visitFails) => {
      const fake = installFakeTransport()
        .answer("patients_create", null)
        .answer("patients_list", emptyPage);
      visitFails(fake);
      renderScreen(<PatientAddPage />, {
        fake,
        at: "/patients/add?from=HOME",
        path: "/patients/add",
      });

      const user = userEvent.setup();
      await typeInto(user, screen.getByRole("textbox", { name: "Name" }), "Hana Karim");
      await user.click(screen.getByRole("button", { name: "Save" }));

      await waitFor(() => expect(shownNotifications().length).toBeGreaterThanOrEqual(2));
      await settle();
      expect(shownNotifications()).toEqual([
        "Error: The visit could not be opened",
        "Success: Patient saved successfully",
      ]);
      expect(fake.callsTo("patients_create")).toHaveLength(1);
      // The form stays, ready to try again.
      expect(screen.getByRole("button", { name: "Save" }).hasAttribute("disabled")).toBe(false);
    },
  );

  it("stores the same patient again on a second press, and then opens its visit", async () => {
    const fake = installFakeTransport()
      .answer("patients_create", null)
      .answer("patients_update", null)
      .answer("patients_list", emptyPage)
      .answer("visits_create", null)
      .refuse("visits_retrieve", "The command could not be completed.");
    renderScreen(<PatientAddPage />, {
      fake,
      at: "/patients/add?from=HOME",
      path: "/patients/add",
      routes: { "/visits/:id": <p>visit screen</p> },
    });
    const user = userEvent.setup();
    await typeInto(user, screen.getByRole("textbox", { name: "Name" }), "Hana Karim");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() =>
      expect(shownNotifications()).toContain("Error: The visit could not be opened"),
    );

    fake.answer("visits_retrieve", (args: { id: string }) => ({ id: args.id }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("visit screen")).toBeTruthy();
    const sent = (name: string) =>
      (fake.callsTo(name) as { data: { id: string; name: string } }[]).map(({ data }) => [
        data.id,
        data.name,
      ]);
    const [[createdId]] = sent("patients_create");
    expect(sent("patients_update")).toEqual([[createdId, "Hana Karim"]]);
  });
});
