import { Route, Routes } from "react-router";

// The routed application shown to a signed-in user. The screens are mounted here as they are
// built; a path without a route draws nothing.
const paths = [
  "/",
  "/patients",
  "/patients/:id",
  "/patients/add",
  "/patients/edit/:id",
  "/visits",
  "/visits/:id",
  "/tests",
  "/tests/add",
  "/tests/edit/:id",
  "/finance",
  "/settings",
  "/help",
  "/print/visits",
];

export function AppRoutes() {
  return (
    <Routes>
      {paths.map((path) => (
        <Route key={path} path={path} element={null} />
      ))}
    </Routes>
  );
}
