import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";

import { commands } from "./commands";

const settings = {
  name: "Lab",
  nameFontFamily: "DEFAULT",
  nameFontSize: 46,
  description: "",
  descriptionFontFamily: "DEFAULT",
  descriptionFontSize: 20,
  address: "",
  phoneNumber: "",
  note: "",
  showAddress: true,
  showPhoneNumber: true,
  showNote: false,
  mode: "Base",
  templatePath: "",
  margin: 0,
  brandColor: "#228be6",
};
const doctor = { id: "d1", name: "Dr. Sara" };
const patient = {
  id: "p1",
  name: "Ali",
  gender: "Male",
  birthDate: "1990-01-01T00:00:00+00:00",
  address: "",
  phoneNumber: "",
  maritalStatus: "Single",
  job: "",
  bloodType: "",
  isSmoker: "No",
  isAlcoholic: "No",
};
const test = {
  id: "t1",
  name: "Iron",
  price: 5,
  parameters: [
    {
      id: "tp1",
      fieldType: "Numeric",
      name: "Iron",
      unit: "g/dL",
      normal: { min: 1, max: 2 },
      choices: [],
    },
  ],
};
const filter = { duration: null, search: "", sortBy: "datetime", status: "Checking" };
const financeQuery = {
  key: "week",
  duration: { from: "2026-01-01T00:00:00+00:00", to: "2026-01-07T23:59:59+00:00" },
  comparedTo: { from: "2025-12-25T00:00:00+00:00", to: "2025-12-31T23:59:59+00:00" },
};

type Row = {
  method: string;
  params: unknown[];
  command: string;
  args: Record<string, unknown>;
  value: boolean;
};
const row = (
  method: string,
  params: unknown[],
  command: string,
  args: Record<string, unknown>,
  value: boolean,
): Row => ({ method, params, command, args, value });

// Every command the interface calls: parameters in the method's order, the command name, the
// argument object with its keys in order, and whether the answer is handed back.
const table: Row[] = [
  row("appData", [], "app_data", {}, true),
  row("getToken", [], "get_token", {}, true),
  row("setToken", ["tok"], "set_token", { newToken: "tok" }, false),
  row("setLocale", ["ar"], "set_locale", { locale: "ar" }, false),
  row(
    "uploadTemplate",
    ["/home/u/paper.png"],
    "upload_template",
    { path: "/home/u/paper.png" },
    false,
  ),
  row("getPrintPaperSettings", [], "get_print_paper_settings", {}, true),
  row("setPrintPaperSettings", [settings], "set_print_paper_settings", { data: settings }, false),
  row("doctorsList", [], "doctors_list", {}, true),
  row("doctorsCreate", [doctor], "doctors_create", { data: doctor }, false),
  row("doctorsUpdate", [doctor], "doctors_update", { data: doctor }, false),
  row("doctorsDelete", ["d1"], "doctors_delete", { id: "d1" }, false),
  row(
    "patientsList",
    ["ali", "name ASC", 2],
    "patients_list",
    { search: "ali", sortBy: "name ASC", page: 2 },
    true,
  ),
  row("patientsRetrieve", ["p1"], "patients_retrieve", { id: "p1" }, true),
  row("patientsCreate", [patient], "patients_create", { data: patient }, false),
  row("patientsUpdate", [patient], "patients_update", { data: patient }, false),
  row("patientsDelete", ["p1"], "patients_delete", { id: "p1" }, false),
  row("patientsStatistics", [], "patients_statistics", {}, true),
  row(
    "testsList",
    [3, "iron", "visits_count DESC"],
    "tests_list",
    { page: 3, search: "iron", sortBy: "visits_count DESC" },
    true,
  ),
  row("testsListAll", [], "tests_list_all", {}, true),
  row("testsRetrieve", ["t1"], "tests_retrieve", { id: "t1" }, true),
  row("testsCreate", [test], "tests_create", { data: test }, false),
  row("testsCreateMany", [[test]], "tests_create_many", { data: [test] }, false),
  row("testsUpdate", [test], "tests_update", { data: test }, false),
  row("testsDelete", ["t1"], "tests_delete", { id: "t1" }, false),
  row("testsStatistics", [], "tests_statistics", {}, true),
  row("visitsList", [1, filter], "visits_list", { page: 1, filter }, true),
  row("visitsPatientsVisits", ["p1"], "visits_patients_visits", { patientId: "p1" }, true),
  row("visitsRetrieve", ["v1"], "visits_retrieve", { id: "v1" }, true),
  row(
    "visitsCreate",
    ["v1", "p1", "Dr. Sara", ["Iron"]],
    "visits_create",
    { id: "v1", patientId: "p1", requestedBy: "Dr. Sara", requestedTests: ["Iron"] },
    false,
  ),
  row("visitsStatistics", [], "visits_statistics", {}, true),
  row(
    "visitsFinanceQuery",
    [[financeQuery]],
    "visits_finance_query",
    { queries: [financeQuery] },
    true,
  ),
  row("visitsSetPrice", ["v1", 25], "visits_set_price", { id: "v1", price: 25 }, false),
  row("visitsSetNote", ["v1", "fasting"], "visits_set_note", { id: "v1", note: "fasting" }, false),
  row(
    "visitsSetParameterValue",
    ["vp1", "12.5"],
    "visits_set_parameter_value",
    { visitTestParameterId: "vp1", value: "12.5" },
    false,
  ),
  row(
    "visitsSetParameterNormal",
    ["vp1", { min: 1, max: 2 }],
    "visits_set_parameter_normal",
    { visitTestParameterId: "vp1", normal: { min: 1, max: 2 } },
    false,
  ),
  row("visitsClose", ["v1"], "visits_close", { id: "v1" }, false),
  row("visitsAddTest", ["v1", "t1"], "visits_add_test", { visitId: "v1", testId: "t1" }, false),
  row("visitsDeleteTest", ["vt1"], "visits_delete_test", { visitTestId: "vt1" }, false),
];

type Loose = (...params: unknown[]) => Promise<unknown>;
const method = (name: string): Loose | undefined =>
  (commands as unknown as Record<string, Loose | undefined>)[name];

const present = table.filter((r) => method(r.method));
const absent = table.filter((r) => !method(r.method));

let host: FakeTransport;
beforeEach(() => {
  host = installFakeTransport();
});
afterEach(() => setTransport(null));

describe("commands", () => {
  it("offers no method beyond the known commands", () => {
    const known = new Set(table.map((r) => r.method));
    expect(Object.keys(commands).filter((name) => !known.has(name))).toEqual([]);
  });

  it.each(present)("$method calls $command with its arguments", async (r) => {
    host.answer(r.command, { answeredBy: r.command });

    const result = await method(r.method)!(...r.params);

    expect(host.calls).toHaveLength(1);
    expect(host.calls[0].name).toBe(r.command);
    expect(host.calls[0].args).toEqual(r.args);
    expect(Object.keys(host.calls[0].args as object)).toEqual(Object.keys(r.args));
    expect(result).toEqual(r.value ? { answeredBy: r.command } : undefined);
  });

  // Commands the back end does not offer yet have no generated method; they are checked here
  // as soon as the bindings carry them.
  if (absent.length)
    it.skip.each(absent)("$method calls $command (not in the bindings yet)", () => {});

  it("hands back a null answer of a value command as null", async () => {
    host.answer("patients_retrieve", null);
    await expect(commands.patientsRetrieve("unknown")).resolves.toBeNull();
  });

  it("passes the host's refusal text through unchanged", async () => {
    const refusal =
      "invalid args `newToken` for command `set_token`: command set_token missing required key newToken";
    host.refuse("set_token", refusal);
    await expect(commands.setToken("x")).rejects.toBe(refusal);
  });
});
