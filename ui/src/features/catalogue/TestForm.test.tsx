// @vitest-environment jsdom
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";

import type { TestCore, TestsCreateOrUpdate } from "@/bindings";
import { installFakeTransport } from "@/platform/fake";
import { shownNotifications } from "@/testing/notifications";
import { renderScreen } from "@/testing/renderScreen";
import { typeInto } from "@/testing/typing";

import { TestAddPage } from "./TestAddPage";

const failed = "The command could not be completed.";
const unconfirmed =
  "Error: The test was sent, but whether it was saved could not be checked: press Save again";

// The catalogue as the back end keeps it: a write whose id or name another test holds is
// skipped and answered null like a stored one; reading it can be made to fail.
function catalogueHost(stored: TestCore[]) {
  const tests = [...stored];
  const state = { readFails: false };
  const holder = (name: string, id: string) =>
    tests.find((test) => test.name === name && test.id !== id);
  const fake = installFakeTransport()
    .answer("tests_create", ({ data }: { data: TestsCreateOrUpdate }) => {
      if (!tests.some((test) => test.id === data.id) && !holder(data.name, data.id))
        tests.push({ id: data.id, name: data.name, price: data.price });
      return null;
    })
    .answer("tests_update", ({ data }: { data: TestsCreateOrUpdate }) => {
      const test = tests.find((t) => t.id === data.id);
      if (test && !holder(data.name, data.id))
        Object.assign(test, { name: data.name, price: data.price });
      return null;
    })
    .answer("tests_list_all", () =>
      state.readFails ? Promise.reject(failed) : tests.map((test) => ({ ...test })),
    );
  return { fake, tests, state };
}

async function fillNewTest(name: string) {
  const user = userEvent.setup();
  await typeInto(user, screen.getByLabelText("Name"), name);
  await typeInto(user, screen.getAllByPlaceholderText("Name")[0], "Glucose level");
  return user;
}

async function pressSave(user: ReturnType<typeof userEvent.setup>, answered: number) {
  await user.click(screen.getByRole("button", { name: "Save" }));
  await waitFor(() => expect(shownNotifications()).toHaveLength(answered));
}

describe("saving a new test whose confirming read fails", () => {
  it("says the save could not be checked, never that it was not saved", async () => {
    const { fake, tests, state } = catalogueHost([]);
    state.readFails = true;
    renderScreen(<TestAddPage />, { fake });
    const user = await fillNewTest("Glucose");

    await pressSave(user, 1);
    expect(shownNotifications()).toEqual([unconfirmed]);
    expect(tests.map((test) => test.name)).toEqual(["Glucose"]);
    expect(screen.getByLabelText<HTMLInputElement>("Name").value).toBe("Glucose");
  });

  it.each([
    // The first press stored the test: the second confirms it, or stores the new name on it.
    ["stored, pressed again unchanged", [], "", ["Glucose"], "Success: Test saved successfully"],
    [
      "stored, renamed before pressing again",
      [],
      " fasting",
      ["Glucose fasting"],
      "Success: Test saved successfully",
    ],
    // The first press was skipped for a taken name: the second says so.
    [
      "skipped for a taken name",
      [{ id: "t0", name: "Glucose", price: 0 }],
      "",
      ["Glucose"],
      "Error: Another test has this name already; the test was not saved",
    ],
    // ...and stores the test once the name is free.
    [
      "skipped for a taken name, renamed",
      [{ id: "t0", name: "Glucose", price: 0 }],
      " fasting",
      ["Glucose", "Glucose fasting"],
      "Success: Test saved successfully",
    ],
  ])("a second press sends the same test: %s", async (_, stored, addedToName, names, outcome) => {
    const { fake, tests, state } = catalogueHost(stored);
    state.readFails = true;
    renderScreen(<TestAddPage />, { fake });
    const user = await fillNewTest("Glucose");
    await pressSave(user, 1);

    state.readFails = false;
    if (addedToName) await typeInto(user, screen.getByLabelText("Name"), addedToName);
    await pressSave(user, 2);
    expect(shownNotifications()).toEqual([unconfirmed, outcome].sort());
    expect(tests.map((test) => test.name).sort()).toEqual(names);
    const ids = new Set(
      [...fake.callsTo("tests_create"), ...fake.callsTo("tests_update")].map(
        (args) => (args as { data: TestsCreateOrUpdate }).data.id,
      ),
    );
    expect(ids.size).toBe(1);
  });
});
