// The desktop host around the interface: its window, the command channel and who may use it,
// the web view's storage across starts, and second launches with deep links.
import fs from 'node:fs';
import path from 'node:path';

import { $, browser, expect } from '@wdio/globals';

import {
  call,
  currentRuntimeDir,
  focusRootWindow,
  focusedWindowName,
  invoke,
  pressKey,
  recordEvents,
  recordedEvents,
  secondLaunch,
  waitForScreen,
  windowsTitled,
} from '../support/app.js';
import { appOrigin, deepLinkScheme, productName } from '../support/env.js';

const refusedNavigation = "refused a top-level navigation away from the app's origin";

function appLogCount(text) {
  const log = fs.readFileSync(path.join(process.env.ORU_E2E_SPEC_DIR, 'app.log'), 'utf8');
  return log.split(text).length - 1;
}

function refusedNavigations() {
  return appLogCount(refusedNavigation);
}

// Waits for the native message box the page opened (a window titled like the main one, beside
// those in `before`), closes it with Escape and waits until it has gone.
async function dismissMessageBox(before) {
  let added = [];
  await browser.waitUntil(
    () => {
      added = windowsTitled(productName).filter((id) => !before.includes(id));
      return added.length > 0;
    },
    { timeout: 5000, timeoutMsg: 'no message box appeared' },
  );
  expect(added).toHaveLength(1);
  pressKey(added[0], 'Escape');
  await browser.waitUntil(() => windowsTitled(productName).length === before.length, {
    timeout: 5000,
    timeoutMsg: 'the message box did not close',
  });
}

describe('the desktop host', () => {
  before(async () => {
    await waitForScreen('login');
  });

  it('opens one window titled with the product name, showing the page of its own origin', async () => {
    expect(windowsTitled(productName)).toHaveLength(1);
    expect(await browser.getTitle()).toBe(productName);
    expect(await browser.getUrl()).toMatch(new RegExp(`^${appOrigin}/`));
    expect(await browser.execute(() => location.origin)).toBe(appOrigin);
  });

  it('carries commands, refusals and framework operations through the real channel', async () => {
    expect(await invoke('app_data', {})).toEqual({
      ok: true,
      value: { token: '', auth: 'Unauthenticated', locale: 'en' },
    });
    expect(await invoke('x', {})).toEqual({ ok: false, reason: 'Command x not found' });
    expect(await invoke('set_locale', { locale: 'kr' })).toEqual({
      ok: false,
      reason: 'invalid args `locale` for command `set_locale`: unknown variant `kr`, expected `en` or `ar`',
    });
    expect(await invoke('app:name', {})).toEqual({ ok: true, value: productName });

    // A write that the next read sees, then put back.
    await call('set_locale', { locale: 'ar' });
    expect((await call('app_data')).locale).toBe('ar');
    await call('set_locale', { locale: 'en' });
    expect((await call('app_data')).locale).toBe('en');
  });

  it('gives a frame of another origin nothing to call the host with', async () => {
    await browser.execute(() => {
      const frame = document.createElement('iframe');
      frame.id = 'foreign';
      // Scripts run, but the frame's origin is opaque: another origin than the page's.
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.srcdoc = '<p>foreign</p>';
      frame.addEventListener('load', () => frame.setAttribute('data-loaded', 'yes'));
      document.body.appendChild(frame);
    });
    const frame = await $('#foreign');
    await browser.waitUntil(async () => (await frame.getAttribute('data-loaded')) === 'yes', {
      timeout: 5000,
      timeoutMsg: 'the frame did not load',
    });

    await browser.switchToFrame(frame);
    const seen = await browser.execute(() => {
      const r = {
        origin: location.origin,
        desktop: typeof window.__DESKTOP__,
        handlers: typeof (window.webkit && window.webkit.messageHandlers),
      };
      try {
        r.parent = typeof window.parent.__DESKTOP__;
      } catch (e) {
        r.parent = e.name;
      }
      // The page's own call function talks to the bridge through events on its document.
      try {
        window.parent.document.dispatchEvent(
          new CustomEvent('__desktop_call', { detail: { id: 1, name: 'set_locale', json: '{"locale":"ar"}' } }),
        );
        r.dispatch = 'sent';
      } catch (e) {
        r.dispatch = e.name;
      }
      return r;
    });
    await browser.switchToParentFrame();

    expect(seen).toEqual({
      origin: 'null',
      desktop: 'undefined',
      handlers: 'undefined',
      parent: 'SecurityError',
      dispatch: 'SecurityError',
    });
    expect((await call('app_data')).locale).toBe('en');
    await browser.execute(() => document.getElementById('foreign').remove());
  });

  it('keeps the page on its own origin when it is sent elsewhere', async () => {
    const before = refusedNavigations();
    const targets = ['http://127.0.0.1:3000/ping', 'data:text/html,<p>elsewhere</p>'];
    for (const target of targets) {
      // The driver may report the refused load as an error; what counts is where the page is.
      await browser.url(target).catch(() => undefined);
    }
    await browser.execute(() => {
      window.location.href = 'http://127.0.0.1:3000/ping';
    });
    await browser.waitUntil(() => refusedNavigations() >= before + targets.length + 1, {
      timeout: 5000,
      timeoutMsg: 'the host did not refuse every navigation',
    });

    expect(await browser.execute(() => location.origin)).toBe(appOrigin);
    expect(await browser.execute(() => document.body.innerText)).toContain('Welcome back! Login to your account');
    expect((await call('app_data')).auth).toBe('Unauthenticated');
  });

  it("shows the page's alert and confirm as native message boxes, the confirmation's answer as a promise", async () => {
    const before = windowsTitled(productName);
    const isPromise = await browser.execute(() => {
      const answer = window.confirm('Delete the patient?');
      window.__e2eConfirm = 'pending';
      if (answer instanceof Promise) answer.then((value) => (window.__e2eConfirm = value));
      return answer instanceof Promise;
    });
    expect(isPromise).toBe(true);
    await dismissMessageBox(before);
    await browser.waitUntil(async () => (await browser.execute(() => window.__e2eConfirm)) === false, {
      timeout: 5000,
      timeoutMsg: 'the confirmation did not answer false when it was dismissed',
    });

    // The page goes on at once; the box shows beside it.
    expect(await browser.execute(() => window.alert('Saved') === undefined)).toBe(true);
    await dismissMessageBox(before);
  });

  it('hands a link to a new window to the system instead of following it', async () => {
    const failedOpens = appLogCount('shell open failed');
    const prevented = await browser.execute(() => {
      const seen = [];
      const record = (event) => seen.push(event.defaultPrevented);
      window.addEventListener('click', record);
      // tel: has no handler on the test machine, so nothing is started.
      for (const href of ['tel:+9647701234567', 'data:text/html,elsewhere']) {
        const link = document.createElement('a');
        link.href = href;
        link.target = '_blank';
        link.textContent = 'link';
        document.body.append(link);
        link.click();
        link.remove();
      }
      window.removeEventListener('click', record);
      return seen;
    });
    // The tel: link went to the shell's open operation; a data: link is not one it takes.
    expect(prevented).toEqual([true, false]);
    await browser.waitUntil(() => appLogCount('shell open failed') > failedOpens, {
      timeout: 5000,
      timeoutMsg: 'the link did not reach the shell',
    });
    expect(await browser.execute(() => location.origin)).toBe(appOrigin);
    expect(windowsTitled(productName)).toHaveLength(1);
  });

  it("keeps the page's local storage across a restart", async () => {
    const value = `kept-${Date.now()}`;
    await browser.execute((v) => localStorage.setItem('e2e-probe', v), value);
    const firstRuntime = currentRuntimeDir();

    await browser.reloadSession();
    await waitForScreen('login');

    expect(currentRuntimeDir()).not.toBe(firstRuntime);
    expect(await browser.execute(() => localStorage.getItem('e2e-probe'))).toBe(value);
  });

  it('hands second launches to the running copy, which takes the focus and emits only deep links', async () => {
    const event = 'deep-link://new-url';
    const link = `${deepLinkScheme}://x`;
    await recordEvents(event);

    // Launches that carry no deep link (the link must be the one and only argument); the one
    // that does comes last, so an event from any earlier launch would show up before it.
    const launches = [[], ['https://example.com/'], [`${deepLinkScheme}://a`, `${deepLinkScheme}://b`], [link]];
    for (const args of launches) {
      focusRootWindow();
      expect(focusedWindowName()).not.toBe(productName);
      expect(secondLaunch(args)).toBe(0);
      await browser.waitUntil(() => focusedWindowName() === productName, {
        timeout: 5000,
        timeoutMsg: `the window did not take the focus after a launch with ${JSON.stringify(args)}`,
      });
    }
    await browser.waitUntil(async () => (await recordedEvents(event)).length > 0, {
      timeout: 5000,
      timeoutMsg: 'no deep-link event arrived',
    });

    expect(await recordedEvents(event)).toEqual([{ event, payload: [link] }]);
    expect(await call('deep-link:get_current')).toEqual([link]);
    expect(windowsTitled(productName)).toHaveLength(1);
  });
});
