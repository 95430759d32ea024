import { useQueryClient } from "@tanstack/react-query";
import { useAtomValue } from "jotai";
import { useEffect } from "react";

import { commands } from "@/api/commands";
import { visitsListQuery } from "@/api/queries";
import { writeLog } from "@/platform";
import { socketAtom } from "@/state/atoms";

import { realtimeEvents } from "./events";
import { handleRequestTests, outcomeWarning } from "./requestTests";

// Handles the doctors' test requests for as long as the document lives, in every session state:
// whenever `socketAtom` holds a client, its "request-tests" handler is attached, and removed
// again when the client changes or the caller goes away. Requests are handled as they arrive,
// without waiting for an earlier one; nothing is shown to the user.
export function useRequestTests(): void {
  const socket = useAtomValue(socketAtom);
  const queryClient = useQueryClient();

  useEffect(() => {
    if (!socket) return;
    // Only the payload is read: an acknowledgement callback the event may carry is ignored.
    const onRequest = (payload: unknown) => {
      void handleRequestTests(payload, {
        commands,
        newId: () => crypto.randomUUID(),
        invalidateVisitLists: () =>
          void queryClient.invalidateQueries({ queryKey: visitsListQuery.all }),
        acknowledge: (connectionId) => socket.emit(realtimeEvents.requestTestsAck, connectionId),
      }).then((outcome) => {
        const warning = outcomeWarning(outcome);
        if (warning) writeLog("warn", warning);
      });
    };
    socket.on(realtimeEvents.requestTests, onRequest);
    return () => {
      socket.off(realtimeEvents.requestTests, onRequest);
    };
  }, [socket, queryClient]);
}
