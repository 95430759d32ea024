import { useAtomValue } from "jotai";
import { useMemo, useSyncExternalStore } from "react";

import { socketAtom } from "@/state/atoms";

import type { RealtimeClient } from "./events";

type ConnectionEvents = Pick<RealtimeClient, "connected" | "on" | "off">;

// The client's own connected flag as an external store: read again on each of the client's
// connect and disconnect events. Without a client the link is down.
export function connectionStore(socket: ConnectionEvents | null) {
  return {
    subscribe: (onChange: () => void): (() => void) => {
      if (!socket) return () => {};
      socket.on("connect", onChange);
      socket.on("disconnect", onChange);
      return () => {
        socket.off("connect", onChange);
        socket.off("disconnect", onChange);
      };
    },
    connected: (): boolean => socket?.connected ?? false,
  };
}

// Whether the document's realtime link is up, changing at once with the link: what the
// footer's connection badge shows. False while there is no client (before the start-up has made
// it, after a failed start-up).
export function useRealtimeConnected(): boolean {
  const socket = useAtomValue(socketAtom);
  const store = useMemo(() => connectionStore(socket), [socket]);
  return useSyncExternalStore(store.subscribe, store.connected, store.connected);
}
