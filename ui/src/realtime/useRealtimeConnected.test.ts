import { describe, expect, it } from "vitest";

import { connectionStore } from "./useRealtimeConnected";

// The part of a realtime client the store uses: its flag and its reserved events.
function fakeClient() {
  const listeners = new Map<string, Set<() => void>>();
  const client = {
    connected: false,
    on(event: string, listener: () => void) {
      listeners.set(event, (listeners.get(event) ?? new Set()).add(listener));
      return client;
    },
    off(event: string, listener: () => void) {
      listeners.get(event)?.delete(listener);
      return client;
    },
    // What the client does when its link comes up or drops: the flag first, then the event.
    set(connected: boolean) {
      client.connected = connected;
      for (const listener of listeners.get(connected ? "connect" : "disconnect") ?? []) listener();
    },
  };
  return client;
}

describe("connectionStore", () => {
  it("reports each connect and disconnect at once, until unsubscribed", () => {
    const client = fakeClient();
    const store = connectionStore(client as never);
    const seen: boolean[] = [];
    const unsubscribe = store.subscribe(() => seen.push(store.connected()));

    expect(store.connected()).toBe(false);
    client.set(true);
    client.set(false);
    client.set(true);
    unsubscribe();
    client.set(false);

    expect(seen).toEqual([true, false, true]);
    expect(store.connected()).toBe(false);
  });

  it("is down without a client", () => {
    const store = connectionStore(null);
    expect(store.connected()).toBe(false);
    expect(() => store.subscribe(() => undefined)()).not.toThrow();
  });
});
