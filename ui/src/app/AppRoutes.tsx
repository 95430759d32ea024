import { useRoutes } from "react-router";

import { appRoutes } from "./routes";

// The routed application shown to a signed-in user.
export function AppRoutes() {
  return useRoutes(appRoutes);
}
