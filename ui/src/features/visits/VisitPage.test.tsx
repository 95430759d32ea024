// @vitest-environment jsdom
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";

import type { VisitFull } from "@/bindings";
import { installFakeTransport } from "@/platform/fake";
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
          { id: "parameter-1", fieldType: "Numeric", name: "Ferritin", unit: "ng/mL", normal: { min: 0, max: 1 }, choices: [], value },
        ],
      },
    ],
  };
}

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
    await waitFor(() => expect(sentValues(fake.callsTo("visits_set_parameter_value"))).toEqual([stored]));
    expect(field.value).toBe(shown);

    await user.click(field);
    await user.tab();
    await waitFor(() => expect(sentValues(fake.callsTo("visits_set_parameter_value"))).toEqual([stored, stored]));
    expect(field.value).toBe(shown);
  });

  it("shows a stored result as it was stored", async () => {
    const user = userEvent.setup();
    const fake = renderVisit("0.50");
    const field = await screen.findByRole<HTMLInputElement>("textbox", { name: "Ferritin" });
    expect(field.value).toBe("0.50");
    await user.click(field);
    await user.tab();
    await waitFor(() => expect(sentValues(fake.callsTo("visits_set_parameter_value"))).toEqual(["0.50"]));
    expect(field.value).toBe("0.50");
  });
});
