import { matchRoutes, useLocation, useRoutes } from "react-router";

import { appRoutes } from "./routes";
import { ScreenErrorBoundary } from "./ScreenErrorBoundary";

// The routed application shown to a signed-in user. A screen that fails while it is drawn
// shows the recovery view in its place until the user moves on.
export function AppRoutes() {
  const location = useLocation();
  const screen = useRoutes(appRoutes);
  const route = matchRoutes(appRoutes, location)?.at(-1)?.route.path ?? "an unknown address";
  return (
    <ScreenErrorBoundary navigation={location.key} route={route}>
      {screen}
    </ScreenErrorBoundary>
  );
}
