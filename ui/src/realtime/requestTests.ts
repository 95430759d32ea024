// A doctor's test request as it arrives over the realtime link, and its handling: the patient
// registered when missing, a visit opened with the requested tests, the visit lists refreshed,
// the request acknowledged once the visit is stored.
import { z } from "zod";

import type { Commands } from "@/api/commands";
import type { PatientsCreateOrUpdate } from "@/bindings";

// An RFC 3339 date-time as the back end reads a birth date: date, "T" (or "t", or one space),
// time to the second with an optional fraction, then "Z" or a signed offset under 24 hours
// (the minus sign U+2212 too); the instant must fall within the years 0000 to 9999 in UTC.
const rfc3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:[Zz]|([+\-\u2212])(\d{2}):(\d{2}))$/;

const isLeapYear = (year: number) => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const monthDays = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function isRfc3339DateTime(text: string): boolean {
  const m = rfc3339.exec(text);
  if (!m) return false;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map(Number);
  if (month < 1 || month > 12) return false;
  const daysInMonth = month === 2 && isLeapYear(year) ? 29 : monthDays[month - 1];
  if (day < 1 || day > daysInMonth || hour > 23 || minute > 59 || second > 60) return false;
  let offsetMinutes = 0;
  if (m[7] !== undefined) {
    const [offsetHours, offsetMins] = [Number(m[8]), Number(m[9])];
    if (offsetHours > 23 || offsetMins > 59) return false;
    offsetMinutes = (m[7] === "+" ? 1 : -1) * (offsetHours * 60 + offsetMins);
  }
  // Only the two ends of the year range can move out of it with the offset.
  const instant = new Date(0);
  instant.setUTCFullYear(year, month - 1, day);
  instant.setUTCHours(hour, minute - offsetMinutes, Math.min(second, 59));
  const utcYear = instant.getUTCFullYear();
  return utcYear >= 0 && utcYear <= 9999;
}

// The members the handling uses; others are ignored. The identifiers and the name must not be
// empty, the gender and birth date must be what the patient register accepts.
export const requestTestsPayload = z.object({
  patient: z.object({
    id: z.string().min(1),
    name: z.string().min(1),
    gender: z.enum(["Male", "Female"]),
    birthDate: z.string().refine(isRfc3339DateTime),
  }),
  connectionId: z.string().min(1),
  tests: z.array(z.string()),
});

export type RequestTests = z.infer<typeof requestTestsPayload>;

// The member a payload fails on, as a path ("patient.birthDate", "tests.2", "(payload)" for the
// payload itself). Only names and positions: never a value of the payload.
export function failedMember(payload: unknown): string | null {
  const checked = requestTestsPayload.safeParse(payload);
  if (checked.success) return null;
  const path = checked.error.issues[0]?.path ?? [];
  return path.length === 0 ? "(payload)" : path.map(String).join(".");
}

// The patient registered for a request whose patient id is not stored: the payload's name,
// gender and birth date, every other detail left open.
export function newPatientOf(request: RequestTests): PatientsCreateOrUpdate {
  return {
    id: request.patient.id,
    name: request.patient.name,
    gender: request.patient.gender,
    birthDate: request.patient.birthDate,
    address: "",
    phoneNumber: "",
    job: "",
    maritalStatus: "NotSpecified",
    bloodType: "NotSpecified",
    isSmoker: "NotSpecified",
    isAlcoholic: "NotSpecified",
  };
}

export type RequestTestsDeps = {
  commands: Pick<
    Commands,
    "patientsRetrieve" | "patientsCreate" | "visitsCreate" | "visitsRetrieve"
  >;
  // A new visit identifier (a random UUID version 4).
  newId: () => string;
  // Marks every "visitsList" query stale; not waited for.
  invalidateVisitLists: () => void;
  // Sends "request-tests-ack" with the request's connection id.
  acknowledge: (connectionId: string) => void;
};

// The step a handling stopped at. Its failure reason is not kept: it may carry patient data.
export type RequestTestsStep =
  "patientsRetrieve" | "patientsCreate" | "visitsCreate" | "visitsRetrieve";

export type RequestTestsOutcome =
  | { kind: "acknowledged"; visitId: string; patientCreated: boolean }
  | { kind: "dropped"; member: string }
  | { kind: "failed"; step: RequestTestsStep }
  // `visits_retrieve` answered, but not with the visit just opened.
  | { kind: "notStored"; visitId: string };

// Handles one "request-tests" event, each step waiting for the one before. A payload that fails
// the check runs no command; a failed step ends the handling there, and nothing is undone (a
// patient created before a failed visit stays). The acknowledgement goes out only when the
// new visit reads back.
export async function handleRequestTests(
  payload: unknown,
  deps: RequestTestsDeps,
): Promise<RequestTestsOutcome> {
  const checked = requestTestsPayload.safeParse(payload);
  if (!checked.success) return { kind: "dropped", member: failedMember(payload) ?? "(payload)" };
  const request = checked.data;
  const { commands } = deps;

  let step: RequestTestsStep = "patientsRetrieve";
  try {
    const stored = await commands.patientsRetrieve(request.patient.id);
    const patientCreated = stored === null;
    if (patientCreated) {
      step = "patientsCreate";
      await commands.patientsCreate(newPatientOf(request));
    }

    step = "visitsCreate";
    const visitId = deps.newId();
    await commands.visitsCreate(visitId, request.patient.id, request.connectionId, request.tests);

    step = "visitsRetrieve";
    const visit = await commands.visitsRetrieve(visitId);
    if (visit?.id !== visitId) return { kind: "notStored", visitId };

    deps.invalidateVisitLists();
    deps.acknowledge(request.connectionId);
    return { kind: "acknowledged", visitId, patientCreated };
  } catch {
    return { kind: "failed", step };
  }
}

// The one line a handling leaves in the log when it did not end in an acknowledgement: the
// failed member or step, never the payload.
export function outcomeWarning(outcome: RequestTestsOutcome): string | null {
  switch (outcome.kind) {
    case "acknowledged":
      return null;
    case "dropped":
      return `realtime: a test request was dropped: its member ${outcome.member} is missing or invalid`;
    case "failed":
      return `realtime: a test request was not acknowledged: ${outcome.step} failed`;
    case "notStored":
      return "realtime: a test request was not acknowledged: its visit does not read back";
  }
}
