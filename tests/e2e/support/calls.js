// What the page hands to the host: every command and plug-in call it makes, recorded on the
// channel's own DOM event in the page, without standing in for anything. The calls still go to
// the host. A new document starts with no recording.
import { browser } from '@wdio/globals';

// Starts (or starts over) recording the page's calls.
export async function recordCalls() {
  await browser.execute(() => {
    if (window.__e2eCalls) {
      window.__e2eCalls.length = 0;
      return;
    }
    window.__e2eCalls = [];
    document.addEventListener('__desktop_call', (event) => {
      const detail = event.detail;
      if (!detail || typeof detail.name !== 'string') return;
      let args = null;
      try {
        args = typeof detail.json === 'string' ? JSON.parse(detail.json) : null;
      } catch {
        // kept as null
      }
      window.__e2eCalls.push({ name: detail.name, args });
    });
  });
}

// The recorded calls of that name, oldest first: their arguments.
export async function recordedCalls(name) {
  return browser.execute(
    (name) => (window.__e2eCalls || []).filter((call) => call.name === name).map((call) => call.args),
    name,
  );
}
