// Renders a screen the way the window does (the application's providers: language, query cache
// with its failure notifications, component kit, notifications, dialogs), at an address of an
// in-memory router, over a fresh atom store and the fake host transport. The component tests of
// the screens start here; they run in a DOM environment (`// @vitest-environment jsdom`).
import { render, type RenderResult } from "@testing-library/react";
import { createStore, Provider as AtomProvider } from "jotai";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes } from "react-router";

import { Providers } from "@/app/Providers";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";

export type RenderedScreen = RenderResult & {
  fake: FakeTransport;
  store: ReturnType<typeof createStore>;
};

export type ScreenOptions = {
  // The address the router starts at, and the route pattern the screen is mounted under.
  at?: string;
  path?: string;
  // Answers and refusals set on the transport before the screen's first call.
  fake?: FakeTransport;
  store?: ReturnType<typeof createStore>;
  // Other routes beside the screen (where a screen navigates to), by pattern.
  routes?: Record<string, ReactNode>;
};

export function renderScreen(element: ReactNode, options: ScreenOptions = {}): RenderedScreen {
  const fake = options.fake ?? installFakeTransport();
  const store = options.store ?? createStore();
  const at = options.at ?? "/";
  const Router = ({ children }: { children: ReactNode }) => (
    <MemoryRouter initialEntries={[at]}>{children}</MemoryRouter>
  );
  const result = render(
    <AtomProvider store={store}>
      <Providers Router={Router}>
        <Routes>
          <Route path={options.path ?? "*"} element={element} />
          {Object.entries(options.routes ?? {}).map(([path, routeElement]) => (
            <Route key={path} path={path} element={routeElement} />
          ))}
        </Routes>
      </Providers>
    </AtomProvider>,
  );
  return { ...result, fake, store };
}
