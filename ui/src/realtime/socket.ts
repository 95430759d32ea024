import { io, type Socket } from "socket.io-client";

export type RealtimeQuery = { token: string; version: string };

// The document's realtime client: it connects by itself and keeps reconnecting.
export function createRealtimeClient(url: string, query: RealtimeQuery): Socket {
  return io(url, { path: "/socket.io", query });
}
