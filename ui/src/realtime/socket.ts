import { io, type ManagerOptions, type SocketOptions } from "socket.io-client";

import type { RealtimeClient } from "./events";

export type RealtimeQuery = { token: string; version: string };

// The path of the print window's document. That document opens no realtime link: with one of
// its own, every doctor's request arriving while it is open would be handled twice.
export const printDocumentPath = "/print/visits";

// Compared as the router matches it: without a trailing slash, whatever the letter case.
export function opensRealtimeLink(documentPath: string): boolean {
  return documentPath.replace(/\/+$/, "").toLowerCase() !== printDocumentPath;
}

// The client's settings, written out so that a change of the library's defaults does not
// change them: polling first, then the WebSocket upgrade; reconnecting for ever after 1 s,
// doubled each attempt up to 5 s, each delay varied by up to half; 20 s to connect. Events
// emitted while disconnected are held and sent once the link is back.
export function realtimeClientOptions(
  query: RealtimeQuery,
): Partial<ManagerOptions & SocketOptions> {
  return {
    path: "/socket.io",
    query,
    transports: ["polling", "websocket"],
    upgrade: true,
    autoConnect: true,
    reconnection: true,
    reconnectionAttempts: Infinity,
    reconnectionDelay: 1000,
    reconnectionDelayMax: 5000,
    randomizationFactor: 0.5,
    timeout: 20_000,
  };
}

// The document's realtime client: it connects by itself and keeps reconnecting. The print
// window's document gets none.
export function createRealtimeClient(
  url: string,
  query: RealtimeQuery,
  documentPath: string = window.location.pathname,
): RealtimeClient | null {
  if (!opensRealtimeLink(documentPath)) return null;
  return io(url, realtimeClientOptions(query));
}
