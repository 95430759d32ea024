import type { RouteObject } from "react-router";

import { TestAddPage } from "@/features/catalogue/TestAddPage";
import { TestEditPage } from "@/features/catalogue/TestEditPage";
import { TestsPage } from "@/features/catalogue/TestsPage";
import { FinancePage } from "@/features/finance/FinancePage";
import { HelpPage } from "@/features/help/HelpPage";
import { HomePage } from "@/features/home/HomePage";
import { PatientAddPage } from "@/features/patientForm/PatientAddPage";
import { PatientEditPage } from "@/features/patientForm/PatientEditPage";
import { PatientPage } from "@/features/patients/PatientPage";
import { PatientsPage } from "@/features/patients/PatientsPage";
import { PrintPage } from "@/features/print/PrintPage";
import { SettingsPage } from "@/features/settings/SettingsPage";
import { VisitPage } from "@/features/visits/VisitPage";
import { VisitsPage } from "@/features/visits/VisitsPage";

// The routed application. A fixed segment wins over a parameter ("/patients/add" is the new
// patient's form, not the patient "add"). There is no catch-all: a path without a route draws
// nothing. Each screen draws its own page frame, but for the print page, which has none.
export const appRoutes: RouteObject[] = [
  { path: "/", element: <HomePage /> },
  { path: "/patients", element: <PatientsPage /> },
  { path: "/patients/:id", element: <PatientPage /> },
  { path: "/patients/add", element: <PatientAddPage /> },
  { path: "/patients/edit/:id", element: <PatientEditPage /> },
  { path: "/visits", element: <VisitsPage /> },
  { path: "/visits/:id", element: <VisitPage /> },
  { path: "/tests", element: <TestsPage /> },
  { path: "/tests/add", element: <TestAddPage /> },
  { path: "/tests/edit/:id", element: <TestEditPage /> },
  { path: "/finance", element: <FinancePage /> },
  { path: "/settings", element: <SettingsPage /> },
  { path: "/help", element: <HelpPage /> },
  { path: "/print/visits", element: <PrintPage /> },
];
