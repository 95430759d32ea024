// The events of the realtime link with the platform and their payloads. Acknowledgements are
// events of their own: nobody asks for or gives Socket.IO's per-message acknowledgements.
import type { Socket } from "socket.io-client";

export const realtimeEvents = {
  // platform → interface: a doctor asks for tests (payload checked by `requestTestsPayload`)
  requestTests: "request-tests",
  // interface → platform: the request's `connectionId`, as a bare text
  requestTestsAck: "request-tests-ack",
  // interface → platform: a results file for the doctor
  testsResults: "tests-results",
  // platform → interface: the results file arrived; its arguments are not read
  testsResultsAck: "tests-results-ack",
} as const;

// What the interface sends with "tests-results": the visit's `requestedBy`, the visit's
// patient's `id` and the file's bytes, carried as a binary attachment.
export type TestsResultsPayload = {
  connectionId: string;
  patientId: string;
  file: Uint8Array;
};

// "tests-results-ack" counts by its arrival alone: whatever it carries is not read.
export type TestsResultsAckListener = (...ignored: unknown[]) => void;

export interface PlatformToInterfaceEvents {
  // Outside input: the payload is read as unknown and checked before use.
  "request-tests": (payload: unknown) => void;
  "tests-results-ack": TestsResultsAckListener;
}

export interface InterfaceToPlatformEvents {
  "request-tests-ack": (connectionId: string) => void;
  "tests-results": (payload: TestsResultsPayload) => void;
}

// The document's realtime client as `socketAtom` holds it.
export type RealtimeClient = Socket<PlatformToInterfaceEvents, InterfaceToPlatformEvents>;
