// What the component kit expects of a browser and the DOM environment of the component tests
// lacks: media queries, size observers, scrolling, the font set. Loaded before every test file;
// it does nothing in files that run without a DOM.
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

if (typeof window !== "undefined") {
  afterEach(() => cleanup());
  // A screen drawn in all the providers can take seconds on a busy machine: waiting for what it
  // shows gives it that long.
  configure({ asyncUtilTimeout: 5_000 });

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
      value: { addEventListener: () => undefined, removeEventListener: () => undefined, ready: Promise.resolve() },
    });
  }
}
