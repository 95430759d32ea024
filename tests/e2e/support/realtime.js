// The realtime link as the local platform sees it: its state, and which connection the current
// window's document holds.
import { browser } from '@wdio/globals';

import { control } from './app.js';

// What the platform's control API reports: switches, the update offer, its realtime server's
// state, the realtime connections and what it received over them.
export async function platformState() {
  const { status, body } = await control('GET', 'state');
  if (status !== 200) throw new Error(`the platform's state answered ${status}`);
  return body;
}

// The platform's realtime connection that the current window's document holds, or null. Matched
// by the transport session ("sid") that the document's own requests of the connection carry, as
// its resource timings list them.
export async function windowConnection() {
  const sessions = await browser.execute(() =>
    performance
      .getEntriesByType('resource')
      .map((entry) => {
        try {
          return new URL(entry.name).searchParams.get('sid');
        } catch {
          return null;
        }
      })
      .filter(Boolean),
  );
  const { connections } = await platformState();
  return connections.find((c) => sessions.includes(c.sid)) ?? null;
}
