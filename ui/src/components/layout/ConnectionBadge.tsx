import { IconBrandSocketIo } from "@tabler/icons-react";
import { useAtomValue } from "jotai";
import { useCallback, useSyncExternalStore } from "react";

import { socketAtom } from "@/state/atoms";
import { FooterBadge } from "./FooterBadge";

// Whether the document's realtime client is connected, following its connect and disconnect
// events as they come. No client (before the start-up made one, or when it made none): false.
function useRealtimeConnected(): boolean {
  const socket = useAtomValue(socketAtom);
  const subscribe = useCallback(
    (changed: () => void) => {
      if (!socket) return () => {};
      socket.on("connect", changed);
      socket.on("disconnect", changed);
      return () => {
        socket.off("connect", changed);
        socket.off("disconnect", changed);
      };
    },
    [socket],
  );
  return useSyncExternalStore(subscribe, () => socket?.connected === true);
}

// The texts are the same in every language.
export function ConnectionBadge() {
  const connected = useRealtimeConnected();
  return <FooterBadge leftSection={<IconBrandSocketIo size={16} />}>{connected ? "Connected" : "Disconnected"}</FooterBadge>;
}
