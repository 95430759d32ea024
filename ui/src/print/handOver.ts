// The hand-over from the main window to the print window: two keys of the web view's local
// storage, which all windows of the application share. The visit is stored as the JSON text of
// its JSON text; the doctor's name as a JSON text. Anything unreadable decodes to nothing.
import { z } from "zod";

import type { VisitFull } from "@/bindings";

export const visitKey = "visit";
export const doctorNameKey = "doctorName";

export function encodeVisit(visit: VisitFull): string {
  return JSON.stringify(JSON.stringify(visit));
}

export function encodeDoctorName(name: string): string {
  return JSON.stringify(name);
}

const range = z.object({ min: z.number(), max: z.number() });

const parameter = z.object({
  id: z.string(),
  fieldType: z.string(),
  name: z.string(),
  unit: z.string(),
  normal: range,
  choices: z.array(z.string()),
  value: z.string(),
});

const patient = z.object({
  id: z.string(),
  name: z.string(),
  gender: z.string(),
  birthDate: z.string(),
  address: z.string(),
  phoneNumber: z.string(),
  maritalStatus: z.string(),
  job: z.string(),
  bloodType: z.string(),
  isSmoker: z.string(),
  isAlcoholic: z.string(),
  isDeleted: z.boolean(),
  createdAt: z.string(),
});

const visit = z.object({
  id: z.string(),
  price: z.number(),
  note: z.string(),
  datetime: z.string(),
  sentToDoctor: z.boolean(),
  requestedBy: z.string(),
  tests: z.array(
    z.object({
      id: z.string(),
      name: z.string(),
      price: z.number(),
      parameters: z.array(parameter),
    }),
  ),
  requestedTests: z.array(z.string()),
  patient: patient.nullable(),
});

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// The stored visit, or null when the key is missing or does not hold a visit.
export function decodeVisit(stored: string | null): VisitFull | null {
  if (stored === null) return null;
  const inner = parseJson(stored);
  if (typeof inner !== "string") return null;
  const parsed = visit.safeParse(parseJson(inner));
  return parsed.success ? parsed.data : null;
}

// The stored doctor's name; the empty text (no doctor row) when missing or unreadable.
export function decodeDoctorName(stored: string | null): string {
  if (stored === null) return "";
  const name = parseJson(stored);
  return typeof name === "string" ? name : "";
}
