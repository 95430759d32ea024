import { isValidElement } from "react";
import { matchRoutes } from "react-router";
import { describe, expect, it } from "vitest";

import { appRoutes } from "./routes";

// The route a path resolves to, with its parameters, or null.
function resolve(path: string) {
  const matches = matchRoutes(appRoutes, path);
  if (!matches) return null;
  const { route, params } = matches[matches.length - 1];
  const element = route.element;
  const screen =
    isValidElement(element) && typeof element.type === "function" ? element.type.name : "";
  return { path: route.path, screen, params: { ...params } };
}

describe("route table", () => {
  it.each([
    ["/", "/", "HomePage", {}],
    ["/patients", "/patients", "PatientsPage", {}],
    ["/patients/add", "/patients/add", "PatientAddPage", {}],
    ["/patients/p-1", "/patients/:id", "PatientPage", { id: "p-1" }],
    ["/patients/edit/p-1", "/patients/edit/:id", "PatientEditPage", { id: "p-1" }],
    // "edit" alone is an id: only "/patients/edit/:id" has the fixed segment with a second one.
    ["/patients/edit", "/patients/:id", "PatientPage", { id: "edit" }],
    ["/visits", "/visits", "VisitsPage", {}],
    ["/visits/v-9", "/visits/:id", "VisitPage", { id: "v-9" }],
    ["/tests", "/tests", "TestsPage", {}],
    ["/tests/add", "/tests/add", "TestAddPage", {}],
    ["/tests/edit/t-3", "/tests/edit/:id", "TestEditPage", { id: "t-3" }],
    ["/finance", "/finance", "FinancePage", {}],
    ["/settings", "/settings", "SettingsPage", {}],
    ["/help", "/help", "HelpPage", {}],
    ["/print/visits", "/print/visits", "PrintPage", {}],
    ["/patients/", "/patients", "PatientsPage", {}],
  ])("%s shows %s", (path, route, screen, params) => {
    expect(resolve(path)).toEqual({ path: route, screen, params });
  });

  it.each([
    ["/nowhere"],
    ["/print"],
    ["/patients/edit/p-1/more"],
    ["/tests/t-3"],
    ["/visits/v-9/print"],
  ])("%s has no route", (path) => {
    expect(resolve(path)).toBeNull();
  });
});
