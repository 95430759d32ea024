// A signed-in application without going through the login page: a token from the local
// platform stored through the command channel, then the document loaded anew. (The login page
// would also send the default catalogue; suites that keep their own data start without it.)
import { $, browser } from '@wdio/globals';

import { call, waitForScreen } from './app.js';
import { demoPassword, demoUser, platformUrl } from './env.js';

async function platformToken() {
  const response = await fetch(`${platformUrl.replace('localhost', '127.0.0.1')}/accounts/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: demoUser, password: demoPassword, clientType: 'Oru' }),
    signal: AbortSignal.timeout(5_000),
  });
  if (!response.ok) throw new Error(`the platform refused the login: ${response.status}`);
  const { token } = await response.json();
  return token;
}

// Signs in and shows `pathname`; the document is loaded there anew.
export async function signInAt(pathname) {
  await waitForScreen();
  await call('set_token', { newToken: await platformToken() });
  await browser.execute((pathname) => location.assign(pathname), pathname);
  await waitForScreen('app', { pathname });
}

// Follows a link of the navigation bar, within the same document.
export async function navigateTo(label, pathname) {
  await $(`a[aria-label="${label}"]`).click();
  await browser.waitUntil(async () => (await browser.execute(() => location.pathname)) === pathname, {
    timeout: 5_000,
    timeoutMsg: `the link "${label}" did not lead to ${pathname}`,
  });
}

// Replaces what a controlled field holds by `text`, as typed by the user.
export async function typeInto(element, text) {
  await element.click();
  await browser.keys(['Control', 'a']);
  await browser.keys('Backspace');
  if (text !== '') await element.addValue(text);
}
