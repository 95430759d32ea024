import { describe, expect, it } from "vitest";

import { newPatientValues, patientData, validatePatient } from "./patientValues";

const tooShortEn = "Too small: expected string to have >=1 characters";
const tooShortAr = "أصغر من اللازم: يفترض لـ string أن يكون >= 1 حرف";

describe("the name check", () => {
  it.each([
    ["", "en", { name: tooShortEn }],
    ["", "ar", { name: tooShortAr }],
    // A language the validator does not speak gets English.
    ["", "kr", { name: tooShortEn }],
    // Spaces count as characters.
    [" ", "en", {}],
    ["Sara Ali", "ar", {}],
  ] as const)("name %j in %s", (name, locale, errors) => {
    expect(validatePatient({ ...newPatientValues, name }, locale)).toEqual(errors);
  });
});

describe("what is sent", () => {
  it("is the eleven members of a patient, with the defaults of a new one", () => {
    const data = patientData(
      { ...newPatientValues, name: "Sara" },
      "id-1",
      "1999-12-31T21:00:00+00:00",
    );
    expect(data).toEqual({
      id: "id-1",
      name: "Sara",
      gender: "Male",
      birthDate: "1999-12-31T21:00:00+00:00",
      address: "",
      phoneNumber: "",
      maritalStatus: "NotSpecified",
      job: "",
      bloodType: "NotSpecified",
      isSmoker: "NotSpecified",
      isAlcoholic: "NotSpecified",
    });
  });

  it("leaves out anything else the values carry", () => {
    const values = { ...newPatientValues, name: "Sara", isDeleted: false, createdAt: "x" };
    expect(Object.keys(patientData(values, "id-1", "b"))).toHaveLength(11);
  });
});
