import { useAtomValue } from "jotai";
import { useCallback, useSyncExternalStore } from "react";

import { socketAtom } from "../state/atoms";

// Whether the document's realtime link is up: the client's own connected flag, read again on
// each of its connect and disconnect events, so a badge showing it changes at once. False while
// there is no client (before the start-up has made it, after a failed start-up).
export function useRealtimeConnected(): boolean {
  const socket = useAtomValue(socketAtom);
  const subscribe = useCallback(
    (onChange: () => void) => {
      if (!socket) return () => {};
      socket.on("connect", onChange);
      socket.on("disconnect", onChange);
      return () => {
        socket.off("connect", onChange);
        socket.off("disconnect", onChange);
      };
    },
    [socket],
  );
  return useSyncExternalStore(subscribe, () => socket?.connected ?? false);
}
