import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { commands } from "@/api/commands";
import type { Patient, VisitFull } from "@/bindings";
import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";

import {
  handleRequestTests,
  isRfc3339DateTime,
  outcomeWarning,
  type RequestTestsDeps,
  type RequestTestsOutcome,
} from "./requestTests";

const request = {
  patient: {
    id: "pat-7",
    name: "Mariam Haddad",
    gender: "Female",
    birthDate: "1987-03-14T00:00:00+00:00",
  },
  connectionId: "conn-42",
  tests: ["CBC", "Fasting glucose"],
};

const storedPatient: Patient = {
  id: "pat-7",
  name: "Stored Name",
  gender: "Male",
  birthDate: "1950-01-01T00:00:00+00:00",
  address: "",
  phoneNumber: "",
  maritalStatus: "Married",
  job: "",
  bloodType: "NotSpecified",
  isSmoker: "No",
  isAlcoholic: "No",
  isDeleted: false,
  createdAt: "2024-01-01T00:00:00+00:00",
};

function storedVisit(id: string): VisitFull {
  return {
    id,
    price: 0,
    note: "",
    datetime: "2026-12-13T10:00:00+00:00",
    sentToDoctor: false,
    requestedBy: request.connectionId,
    tests: [],
    requestedTests: request.tests,
    patient: storedPatient,
  };
}

// Everything the handling did, in order: the commands through the host channel, then the
// invalidation and the acknowledgement.
let host: FakeTransport;
let log: string[];
let acks: string[];
let ids: string[];
let deps: RequestTestsDeps;

beforeEach(() => {
  host = installFakeTransport();
  log = [];
  acks = [];
  ids = ["visit-1", "visit-2", "visit-3"];
  const recordingHost = host.invoke.bind(host);
  host.invoke = (name, args) => {
    log.push(name);
    return recordingHost(name, args);
  };
  deps = {
    commands,
    newId: () => ids.shift() ?? "visit-x",
    invalidateVisitLists: () => log.push("invalidate visitsList"),
    acknowledge: (connectionId) => {
      log.push("request-tests-ack");
      acks.push(connectionId);
    },
  };
  host
    .answer("patients_retrieve", null)
    .answer("patients_create", null)
    .answer("visits_create", null)
    .answer("visits_retrieve", (args: unknown) => storedVisit((args as { id: string }).id));
});
afterEach(() => setTransport(null));

// Lets every settled promise run its continuations.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("handling a doctor's test request", () => {
  it("registers a new patient, opens the visit, reads it back, refreshes the lists, acknowledges", async () => {
    const outcome = await handleRequestTests(request, deps);

    expect(outcome).toEqual({ kind: "acknowledged", visitId: "visit-1", patientCreated: true });
    expect(log).toEqual([
      "patients_retrieve",
      "patients_create",
      "visits_create",
      "visits_retrieve",
      "invalidate visitsList",
      "request-tests-ack",
    ]);
    expect(host.callsTo("patients_retrieve")).toEqual([{ id: "pat-7" }]);
    expect(host.callsTo("patients_create")).toEqual([
      {
        data: {
          id: "pat-7",
          name: "Mariam Haddad",
          gender: "Female",
          birthDate: "1987-03-14T00:00:00+00:00",
          address: "",
          phoneNumber: "",
          job: "",
          maritalStatus: "NotSpecified",
          bloodType: "NotSpecified",
          isSmoker: "NotSpecified",
          isAlcoholic: "NotSpecified",
        },
      },
    ]);
    expect(host.callsTo("visits_create")).toEqual([
      {
        id: "visit-1",
        patientId: "pat-7",
        requestedBy: "conn-42",
        requestedTests: ["CBC", "Fasting glucose"],
      },
    ]);
    expect(host.callsTo("visits_retrieve")).toEqual([{ id: "visit-1" }]);
    expect(acks).toEqual(["conn-42"]);
  });

  it.each([
    ["stored", storedPatient],
    ["deleted", { ...storedPatient, isDeleted: true }],
  ])("leaves a %s patient as it is and opens the visit for it", async (_, patient) => {
    host.answer("patients_retrieve", patient);

    const outcome = await handleRequestTests(request, deps);

    expect(outcome).toEqual({ kind: "acknowledged", visitId: "visit-1", patientCreated: false });
    expect(log).not.toContain("patients_create");
    expect(log).not.toContain("patients_update");
    expect(host.callsTo("visits_create")).toEqual([
      { id: "visit-1", patientId: "pat-7", requestedBy: "conn-42", requestedTests: request.tests },
    ]);
    expect(acks).toEqual(["conn-42"]);
  });

  it("opens a visit without requested tests for an empty list, and acknowledges it", async () => {
    await handleRequestTests({ ...request, tests: [] }, deps);

    expect(host.callsTo("visits_create")).toEqual([
      { id: "visit-1", patientId: "pat-7", requestedBy: "conn-42", requestedTests: [] },
    ]);
    expect(acks).toEqual(["conn-42"]);
  });

  it("sends the registered members only, whatever else the payload carries", async () => {
    const extended = {
      ...request,
      doctor: { name: "Dr. Example" },
      patient: { ...request.patient, phoneNumber: "+964 770 000 0000", isDeleted: true },
    };

    await handleRequestTests(extended, deps);

    const [{ data }] = host.callsTo("patients_create") as [{ data: Record<string, unknown> }];
    expect(data.phoneNumber).toBe("");
    expect(Object.keys(data)).toHaveLength(11);
    expect(host.callsTo("visits_create")).toEqual([
      { id: "visit-1", patientId: "pat-7", requestedBy: "conn-42", requestedTests: request.tests },
    ]);
  });

  it.each([
    ["patients_retrieve", "patientsRetrieve", ["patients_retrieve"]],
    ["patients_create", "patientsCreate", ["patients_retrieve", "patients_create"]],
    ["visits_create", "visitsCreate", ["patients_retrieve", "patients_create", "visits_create"]],
    [
      "visits_retrieve",
      "visitsRetrieve",
      ["patients_retrieve", "patients_create", "visits_create", "visits_retrieve"],
    ],
  ] as const)(
    "stops when %s is refused: no later step, no acknowledgement",
    async (command, step, ran) => {
      host.refuse(command, "The command could not be completed.");

      const outcome = await handleRequestTests(request, deps);

      expect(outcome).toEqual({ kind: "failed", step });
      expect(log).toEqual(ran);
      expect(acks).toEqual([]);
    },
  );

  it.each([
    [
      "answers another visit",
      (h: FakeTransport) => h.answer("visits_retrieve", storedVisit("visit-other")),
    ],
    ["answers null", (h: FakeTransport) => h.answer("visits_retrieve", null)],
  ])("does not acknowledge when the new visit's read-back %s", async (_, breakIt) => {
    breakIt(host);

    const outcome = await handleRequestTests(request, deps);

    expect(outcome).toEqual({ kind: "notStored", visitId: "visit-1" });
    expect(log).toEqual([
      "patients_retrieve",
      "patients_create",
      "visits_create",
      "visits_retrieve",
    ]);
    expect(acks).toEqual([]);
  });

  it.each(["patients_create", "visits_create", "visits_retrieve"])(
    "waits and sends nothing while %s gives no answer",
    async (command) => {
      host.hang(command);
      let outcome: RequestTestsOutcome | undefined;
      void handleRequestTests(request, deps).then((o) => (outcome = o));

      await settle();

      expect(outcome).toBeUndefined();
      expect(log.at(-1)).toBe(command);
      expect(acks).toEqual([]);
    },
  );

  it("keeps a patient registered before a failed visit", async () => {
    host.refuse("visits_create", "The command could not be completed.");

    await handleRequestTests(request, deps);

    expect(host.callsTo("patients_create")).toHaveLength(1);
    expect(log).not.toContain("patients_delete");
  });

  it("opens one visit for each of two requests with one connection id, each acknowledged", async () => {
    const outcomes = await Promise.all([
      handleRequestTests(request, deps),
      handleRequestTests(request, deps),
    ]);

    expect(outcomes.map((o) => o.kind)).toEqual(["acknowledged", "acknowledged"]);
    expect(host.callsTo("visits_create").map((a) => (a as { id: string }).id)).toEqual([
      "visit-1",
      "visit-2",
    ]);
    expect(acks).toEqual(["conn-42", "conn-42"]);
  });
});

describe("a malformed request", () => {
  const { patient } = request;
  it.each<[string, unknown, string]>([
    ["no payload", undefined, "(payload)"],
    ["a text", "request", "(payload)"],
    ["a list", [request], "(payload)"],
    ["no patient", { connectionId: "conn-42", tests: [] }, "patient"],
    ["a patient that is a text", { ...request, patient: "pat-7" }, "patient"],
    ["no patient id", { ...request, patient: { ...patient, id: undefined } }, "patient.id"],
    ["an empty patient id", { ...request, patient: { ...patient, id: "" } }, "patient.id"],
    ["a numeric patient id", { ...request, patient: { ...patient, id: 7 } }, "patient.id"],
    ["an empty name", { ...request, patient: { ...patient, name: "" } }, "patient.name"],
    [
      "an unknown gender",
      { ...request, patient: { ...patient, gender: "female" } },
      "patient.gender",
    ],
    [
      "a bare birth date",
      { ...request, patient: { ...patient, birthDate: "1987-03-14" } },
      "patient.birthDate",
    ],
    [
      "a birth date without offset",
      { ...request, patient: { ...patient, birthDate: "1987-03-14T00:00:00" } },
      "patient.birthDate",
    ],
    ["no connection id", { patient, tests: [] }, "connectionId"],
    ["an empty connection id", { ...request, connectionId: "" }, "connectionId"],
    ["tests that are a text", { ...request, tests: "CBC" }, "tests"],
    ["a test that is not a text", { ...request, tests: ["CBC", 5] }, "tests.1"],
  ])(
    "with %s runs no command, is not acknowledged, and names the member",
    async (_, payload, member) => {
      const outcome = await handleRequestTests(payload, deps);

      expect(outcome).toEqual({ kind: "dropped", member });
      expect(log).toEqual([]);
      expect(acks).toEqual([]);
    },
  );

  it("is reported in one line that holds none of the payload's values", async () => {
    const outcome = await handleRequestTests(
      { ...request, patient: { ...patient, gender: "Mariam Haddad 1987-03-14" } },
      deps,
    );

    const warning = outcomeWarning(outcome) ?? "";
    expect(warning).toContain("patient.gender");
    for (const value of ["Mariam", "Haddad", "1987", "pat-7", "conn-42", "CBC"]) {
      expect(warning).not.toContain(value);
    }
    expect(warning).not.toContain("\n");
  });
});

describe("isRfc3339DateTime", () => {
  it.each([
    "1987-03-14T00:00:00+00:00",
    "1987-03-14t06:30:00Z",
    "1987-03-14 06:30:00z",
    "1987-03-14T06:30:00.123456789-05:30",
    "1987-03-14T06:30:00\u221203:00",
    "2000-02-29T00:00:00Z",
    "1990-12-31T23:59:60Z",
    "0000-01-01T00:00:00Z",
    "9999-12-31T23:59:59Z",
  ])("accepts %s", (text) => {
    expect(isRfc3339DateTime(text)).toBe(true);
  });

  it.each([
    "",
    "1987-03-14",
    "1987-03-14T06:30Z",
    "1987-03-14T06:30:00",
    "1987-03-14T06:30:00.Z",
    "1987-03-14T06:30:00Z ",
    "1987-03-14T06:30:00+0300",
    "1987-03-14T06:30:00+24:00",
    "1987-03-14T06:30:00+03:60",
    "1987-03-14T24:00:00Z",
    "1987-03-14T23:60:00Z",
    "1987-03-14T23:59:61Z",
    "1900-02-29T00:00:00Z",
    "1987-04-31T00:00:00Z",
    "1987-13-01T00:00:00Z",
    "1987-00-10T00:00:00Z",
    "87-03-14T00:00:00Z",
    "\u0661\u0669\u0668\u0667-03-14T00:00:00Z",
    "0000-01-01T00:00:00+01:00",
    "9999-12-31T23:59:59-01:00",
  ])("refuses %j", (text) => {
    expect(isRfc3339DateTime(text)).toBe(false);
  });
});
