// The doctor row's rules: the ranking of the doctor picker, the names typed into it, and the
// states of sending a results file to the doctor who asked for the tests.

export type PickerItem = { value: string; label: string; shortcut?: string };

// The picker's options for a search text: exact label first, then labels that start with
// it, then shortcuts that hold it, then labels that hold it; equal ones keep their order.
export function rankOptions<T extends PickerItem>(
  items: readonly T[],
  query: string,
  limit: number,
): T[] {
  const q = query.trim().toLowerCase();
  const ranked: { item: T; relevance: number; index: number }[] = [];
  items.forEach((item, index) => {
    const l = item.label.toLowerCase();
    const s = (item.shortcut ?? "").toLowerCase();
    let relevance: number;
    if (l === q) relevance = 3;
    else if (l.startsWith(q)) relevance = 2;
    else if (s.includes(q)) relevance = 1;
    else if (l.includes(q)) relevance = 0;
    else return;
    ranked.push({ item, relevance, index });
  });
  ranked.sort((a, b) => b.relevance - a.relevance || a.index - b.index);
  return ranked.slice(0, limit).map((r) => r.item);
}

// A typed doctor name taken into the list: commas are dropped (the printout joins names with
// them). A name already listed picks that doctor and creates nothing; an empty name is no
// doctor at all.
export function takeTypedDoctor(
  list: readonly string[],
  typed: string,
): { list: string[]; name: string; create: boolean } {
  const name = typed.replaceAll(",", "");
  if (name.trim() === "") return { list: [...list], name: "", create: false };
  if (list.includes(name)) return { list: [...list], name, create: false };
  return { list: [...list, name], name, create: true };
}

export type SendStatus = "PendingSent" | "Loading" | "Succeed" | "Failed";

// `sent`: a file went out (or was meant to) since the screen was shown; `timer`: the wait for
// the acknowledgement runs.
export type SendState = { status: SendStatus; sent: boolean; timer: boolean };

export type SendEvent =
  | { type: "press" }
  | { type: "cancel" }
  | { type: "readFailed" }
  | { type: "tooLarge" }
  | { type: "emitted" }
  | { type: "timeout" }
  | { type: "ack" };

// What the screen does beside changing the state.
export type SendEffect = "openDialog" | "startTimer" | "clearTimer" | "tellTooLarge";

export const sendTimeoutMs = 10_000;

export const initialSendState: SendState = { status: "PendingSent", sent: false, timer: false };

export function sendStep(
  state: SendState,
  event: SendEvent,
): { state: SendState; effects: SendEffect[] } {
  switch (event.type) {
    case "press":
      // The button is disabled while a send waits.
      return state.status === "Loading"
        ? { state, effects: [] }
        : { state, effects: ["openDialog"] };
    case "cancel":
    case "readFailed":
      return { state, effects: [] };
    case "tooLarge":
      return { state, effects: ["tellTooLarge"] };
    case "emitted":
      // Emitted, or held by a client that is not connected, or no client at all: the
      // acknowledgement is awaited the same way. A running wait is not started again.
      return {
        state: { status: "Loading", sent: true, timer: true },
        effects: state.timer ? [] : ["startTimer"],
      };
    case "timeout":
      return {
        state: {
          ...state,
          status: state.status === "Loading" ? "Failed" : state.status,
          timer: false,
        },
        effects: [],
      };
    case "ack":
      // An acknowledgement with nothing sent is not a success; a late one still is.
      if (!state.sent) return { state, effects: [] };
      return {
        state: { ...state, status: "Succeed", timer: false },
        effects: state.timer ? ["clearTimer"] : [],
      };
  }
}
