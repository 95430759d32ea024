// What the component kit expects of a browser and the DOM environment of the component tests
// lacks: media queries, size observers, scrolling, the document's fonts. Loaded before every
// test file; it does nothing in files that run without a DOM.
import { notifications } from "@mantine/notifications";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";

if (typeof window !== "undefined") {
  // A component test draws whole screens of the component kit, which takes a second or more
  // on a busy machine: the default five seconds a test are too few for a save and its answer,
  // and the default wait for what a screen shows is too short.
  vi.setConfig({ testTimeout: 30_000 });
  configure({ asyncUtilTimeout: 5_000 });

  // The notification stack is one store for the whole module: what a test showed would
  // otherwise be drawn again by the next test's screen.
  afterEach(() => {
    cleanup();
    notifications.clean();
  });

  // The kit asks for a pseudo-element's style, which the DOM environment does not compute.
  const computedStyle = window.getComputedStyle.bind(window);
  window.getComputedStyle = (element: Element) => computedStyle(element);

  Object.defineProperty(window, "matchMedia", {
    writable: true,
    value: (query: string): MediaQueryList =>
      ({
        // An empty query matches, as in a browser (the data table shows a column whose media
        // query is empty); every other query reads as not matching.
        matches: query.trim() === "",
        media: query,
        onchange: null,
        addListener: () => undefined,
        removeListener: () => undefined,
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
        dispatchEvent: () => false,
      }) as MediaQueryList,
  });

  class ResizeObserverStandIn {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  }
  window.ResizeObserver = ResizeObserverStandIn;
  HTMLElement.prototype.scrollIntoView = () => undefined;
  Element.prototype.scrollTo = () => undefined;

  // A growing text area listens for fonts that finish loading; none ever does here.
  if (!("fonts" in document)) {
    Object.defineProperty(document, "fonts", {
      value: {
        ready: Promise.resolve(),
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
      },
    });
  }
}
