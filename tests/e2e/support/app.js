// What the suites do to the running application: calls through its real channel, the screen it
// shows, second launches, the X focus, the keyring, and the local platform's control API.
// Every wait here is bounded.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { browser } from '@wdio/globals';

import { credentialService, demoPassword, demoUser, platformControlUrl, platformUrl } from './env.js';

const LAUNCH_TIMEOUT_MS = 15_000;
const TOOL_TIMEOUT_MS = 10_000;
const CONTROL_TIMEOUT_MS = 5_000;

// One call through window.__DESKTOP__ in the page: {ok: true, value} or {ok: false, reason}.
// (Not "error": the WebDriver client would take a script result with that key for a failure.)
export async function invoke(name, args = {}) {
  return browser.executeAsync(
    (name, args, done) => {
      if (!window.__DESKTOP__) {
        done({ ok: false, reason: 'no __DESKTOP__ in this page' });
        return;
      }
      window.__DESKTOP__.invoke(name, args).then(
        (value) => done({ ok: true, value }),
        (reason) => done({ ok: false, reason: String(reason) }),
      );
    },
    name,
    args,
  );
}

// A call that must succeed: its value, or a failure naming the call and the host's refusal.
export async function call(name, args = {}) {
  const answer = await invoke(name, args);
  if (!answer.ok) throw new Error(`${name} was refused: ${answer.reason}`);
  return answer.value;
}

export async function testCount() {
  const page = await call('tests_list', { page: 1, search: '', sortBy: 'name ASC' });
  return page.totalItems;
}

// The screen the interface shows. "starting": the interface has not mounted yet; "loading": its
// start-up runs; then "login", "invalid-token", or "app" (the routed application).
export async function screen() {
  return browser.execute(() => {
    if (document.readyState !== 'complete') return 'starting';
    if (!document.documentElement.hasAttribute('data-mantine-color-scheme')) return 'starting';
    const root = document.getElementById('root');
    if (root.querySelector('input[name="username"]')) return 'login';
    if ([...root.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Login again')) {
      return 'invalid-token';
    }
    if (root.querySelector('.mantine-Loader-root')) return 'loading';
    return 'app';
  });
}

// Waits until the document at `pathname` (any when omitted) shows `expected` (any settled
// screen when omitted); answers the screen.
export async function waitForScreen(expected, { pathname, timeout = 15_000 } = {}) {
  let last = '';
  await browser.waitUntil(
    async () => {
      if (pathname !== undefined) {
        const at = await browser.execute(() => location.pathname);
        if (at !== pathname) {
          last = `still at ${at}`;
          return false;
        }
      }
      last = await screen();
      if (expected === undefined) return last !== 'starting' && last !== 'loading';
      return last === expected;
    },
    { timeout, interval: 100, timeoutMsg: `expected the ${expected ?? 'first'} screen, last saw: ${last}` },
  );
  return last;
}

// The page's text, whitespace folded.
export async function pageText() {
  return browser.execute(() => document.body.innerText.replace(/\s+/g, ' '));
}

export async function waitForText(text, timeout = 10_000) {
  await browser.waitUntil(async () => (await pageText()).includes(text), {
    timeout,
    interval: 100,
    timeoutMsg: `"${text}" did not appear`,
  });
}

// Waits until no element matches the CSS selector. Asked in the page each time, so an element
// that goes away between two looks is never a stale reference.
export async function waitForGone(selector, timeout = 10_000) {
  await browser.waitUntil(async () => !(await browser.execute((css) => Boolean(document.querySelector(css)), selector)), {
    timeout,
    interval: 100,
    timeoutMsg: `${selector} is still there`,
  });
}

// Closes the notifications on show and waits until they have gone: a notification covers what
// lies under it in a small window, and a click there would land on it.
export async function dismissNotifications() {
  await browser.execute(() => document.querySelectorAll('.mantine-Notification-root button').forEach((b) => b.click()));
  await waitForGone('.mantine-Notification-root');
}

// Starts recording the host's events of that name in the page (window.__e2eEvents[name]).
export async function recordEvents(name) {
  await browser.execute((name) => {
    window.__e2eEvents = window.__e2eEvents || {};
    window.__e2eEvents[name] = [];
    window.__DESKTOP__.listen(name, (event) => window.__e2eEvents[name].push(event));
  }, name);
}

export async function recordedEvents(name) {
  return browser.execute((name) => (window.__e2eEvents && window.__e2eEvents[name]) || [], name);
}

// The runtime folder of the copy that runs now (support/launch-app writes it down).
export function currentRuntimeDir() {
  return fs.readFileSync(path.join(process.env.ORU_E2E_SPEC_DIR, 'runtime-dir'), 'utf8').trim();
}

// Starts the program again, as the desktop would for a link, beside the running copy; answers
// its exit status. It must hand over and end.
export function secondLaunch(args) {
  const run = spawnSync(process.env.ORU_E2E_APP, args, {
    env: { ...process.env, XDG_RUNTIME_DIR: currentRuntimeDir() },
    encoding: 'utf8',
    timeout: LAUNCH_TIMEOUT_MS,
  });
  if (run.error) throw new Error(`the second launch did not end: ${run.error.message}`);
  return run.status;
}

function tool(command, args) {
  const run = spawnSync(command, args, { encoding: 'utf8', timeout: TOOL_TIMEOUT_MS });
  if (run.error) throw new Error(`${command} failed: ${run.error.message}`);
  return run;
}

// Names of the X windows whose title is exactly `title`.
export function windowsTitled(title) {
  const run = tool('xdotool', ['search', '--name', `^${title}$`]);
  return run.stdout.split('\n').filter(Boolean);
}

export function focusedWindowName() {
  const run = tool('xdotool', ['getwindowfocus', 'getwindowname']);
  return run.status === 0 ? run.stdout.trim() : '';
}

// Gives the X input focus to the root window, away from every application window.
export function focusRootWindow() {
  const root = tool('xdotool', ['search', '--maxdepth', '0', '--name', '']).stdout.split('\n')[0];
  if (!root) throw new Error('no root window found');
  tool('xdotool', ['windowfocus', '--sync', root]);
}

// Presses `key` in the X window `id`, after giving it the input focus.
export function pressKey(id, key) {
  tool('xdotool', ['windowfocus', '--sync', id, 'key', key]);
}

// The session token as the Secret Service holds it ('' when none or empty).
export function keyringToken() {
  const run = tool('secret-tool', ['lookup', 'service', credentialService]);
  return run.status === 0 ? run.stdout : '';
}

// Every file under `dir` whose bytes contain `needle`.
export function filesContaining(dir, needle) {
  const found = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && fs.readFileSync(full).includes(needle)) found.push(full);
    }
  };
  walk(dir);
  return found;
}

// How many requests the platform has answered with that method, path and (when given) status,
// by its log, which names method, path and status of each.
export function platformRequests(method, pathname, status) {
  const log = fs.readFileSync(process.env.ORU_E2E_PLATFORM_LOG, 'utf8');
  const line = new RegExp(`oru-platform: ${method} ${pathname.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} ${status ?? '\\d+'}$`);
  return log.split('\n').filter((l) => line.test(l)).length;
}

// One request to the platform's control API: {status, body}.
export function control(method, route, body) {
  const url = new URL(`${platformControlUrl}/${route}`);
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const request = http.request(
      url,
      {
        method,
        // A fresh connection each time: a kept-alive one may have been closed by the platform
        // while a synchronous step (signing a package) held this process, and would hang up.
        agent: false,
        timeout: CONTROL_TIMEOUT_MS,
        headers: payload ? { 'Content-Type': 'application/json', 'Content-Length': payload.length } : {},
      },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let parsed = text;
          try {
            parsed = text ? JSON.parse(text) : null;
          } catch {
            // kept as text
          }
          resolve({ status: response.statusCode, body: parsed });
        });
      },
    );
    request.on('timeout', () => request.destroy(new Error(`control ${route} timed out`)));
    request.on('error', reject);
    request.end(payload);
  });
}

export async function resetPlatform() {
  const { status } = await control('POST', 'reset');
  if (status !== 204) throw new Error(`the platform's reset answered ${status}`);
}

// Sets the platform's login mode; answers false when the platform has no such mode.
export async function setLoginMode(mode) {
  const { status, body } = await control('POST', 'switches', { login: mode });
  if (status === 200) return true;
  if (status === 400) return false;
  throw new Error(`the platform's switches answered ${status}: ${JSON.stringify(body)}`);
}

// Logs the demo account in without the login form (and without its catalogue seed): the token
// the platform issues is stored and the document reloaded into the application.
export async function signIn() {
  const reply = await call('http:fetch', {
    method: 'POST',
    url: `${platformUrl}/accounts/login`,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: demoUser, password: demoPassword, clientType: 'Oru' }),
  });
  const { token } = JSON.parse(reply.body);
  if (!token) throw new Error(`the platform gave no token (status ${reply.status})`);
  await call('set_token', { newToken: token });
  await browser.execute(() => window.location.assign('/'));
  return waitForScreen('app', { pathname: '/' });
}

// Signs in unless the application is in already: a describe block that follows others finds it
// signed in, the same block run alone finds it at the login.
export async function signInUnlessIn() {
  if ((await waitForScreen()) !== 'app') {
    await resetPlatform();
    await signIn();
  }
}
