// The host's end of the channel as the page sees it. The desktop host injects it into the top
// frame of the app's own origin as `window.__DESKTOP__`; tests put a fake in its place.

export type DesktopEvent = { event: string; payload: unknown };

export interface DesktopTransport {
  // `name` is a command or "<plugin>:<operation>". Resolves with the reply's JSON value (or the
  // bytes of a byte reply); rejects with the host's message, a string.
  invoke(name: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (event: DesktopEvent) => void): () => void;
}

declare global {
  interface Window {
    __DESKTOP__?: DesktopTransport;
  }
}

let override: DesktopTransport | null = null;

export function setTransport(transport: DesktopTransport | null): void {
  override = transport;
}

// Outside the desktop window (a page opened in a browser) there is no host: every call is
// refused with a message instead of failing on an undefined object.
const absentHost: DesktopTransport = {
  invoke: () => Promise.reject("the desktop host is not available in this page"),
  listen: () => () => {},
};

export function transport(): DesktopTransport {
  if (override) return override;
  if (typeof window !== "undefined" && window.__DESKTOP__) return window.__DESKTOP__;
  return absentHost;
}
