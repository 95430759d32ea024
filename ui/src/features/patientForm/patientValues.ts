import { z } from "zod";
import ar from "zod/v4/locales/ar.js";
import en from "zod/v4/locales/en.js";

import type { Patient, PatientsCreateOrUpdate } from "@/bindings";
import type { InterfaceLocale } from "@/i18n/translate";

// The form's own values: everything sent but the id and the birth date, which are set when
// saving.
export type PatientValues = Omit<PatientsCreateOrUpdate, "id" | "birthDate">;

export const newPatientValues: PatientValues = {
  name: "",
  gender: "Male",
  maritalStatus: "NotSpecified",
  address: "",
  phoneNumber: "",
  job: "",
  bloodType: "NotSpecified",
  isSmoker: "NotSpecified",
  isAlcoholic: "NotSpecified",
};

export function storedPatientValues(patient: Patient): PatientValues {
  return {
    name: patient.name,
    gender: patient.gender,
    maritalStatus: patient.maritalStatus,
    address: patient.address,
    phoneNumber: patient.phoneNumber,
    job: patient.job,
    bloodType: patient.bloodType,
    isSmoker: patient.isSmoker,
    isAlcoholic: patient.isAlcoholic,
  };
}

// The eleven members the back end takes, no more.
export function patientData(
  values: PatientValues,
  id: string,
  birthDate: string,
): PatientsCreateOrUpdate {
  return {
    id,
    name: values.name,
    gender: values.gender,
    birthDate,
    address: values.address,
    phoneNumber: values.phoneNumber,
    maritalStatus: values.maritalStatus,
    job: values.job,
    bloodType: values.bloodType,
    isSmoker: values.isSmoker,
    isAlcoholic: values.isAlcoholic,
  };
}

// A name of at least one character, spaces included; nothing else is checked.
const patientSchema = z.object({ name: z.string().min(1) });

const validatorLocales = { en: en(), ar: ar() } as const;

// The validator's message for each failing field, in the interface's language (English for a
// language the validator does not speak).
export function validatePatient(
  values: PatientValues,
  locale: InterfaceLocale,
): Partial<Record<keyof PatientValues, string>> {
  const { localeError } = locale === "ar" ? validatorLocales.ar : validatorLocales.en;
  const result = patientSchema.safeParse(values, { error: localeError });
  if (result.success) return {};
  const errors: Partial<Record<keyof PatientValues, string>> = {};
  for (const issue of result.error.issues) {
    const field = issue.path[0] as keyof PatientValues;
    errors[field] ??= issue.message;
  }
  return errors;
}

export const genderChoices = ["Male", "Female"] as const;
export const maritalStatusChoices = ["Single", "Married", "NotSpecified"] as const;
export const bloodTypeChoices = [
  "NotSpecified",
  "A+",
  "A-",
  "B+",
  "B-",
  "AB+",
  "AB-",
  "O+",
  "O-",
] as const;
export const yesNoChoices = ["Yes", "No", "NotSpecified"] as const;
