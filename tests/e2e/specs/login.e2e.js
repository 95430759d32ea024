// Logging in through the interface against the local platform: the token in the Secret Service,
// the catalogue seed, refused logins, stored tokens the back end does not accept, the language
// switch.
import { $, browser, expect } from '@wdio/globals';

import {
  call,
  filesContaining,
  keyringToken,
  pageText,
  platformRequests,
  resetPlatform,
  setLoginMode,
  testCount,
  waitForScreen,
  waitForText,
} from '../support/app.js';
import { defaultCatalogueSize, demoPassword, demoUser } from '../support/env.js';

// Marks the current document, so that a wait can tell a freshly loaded one from it.
async function markDocument() {
  await browser.execute(() => {
    window.__e2eOldDocument = true;
  });
}

// Waits for the document that replaces the marked one. After a login was submitted, a failed
// login ends the wait at once.
async function waitForNewDocument(expected, { afterLogin = false } = {}) {
  let failed = false;
  try {
    await browser.waitUntil(
      async () => {
        const { old, text } = await browser.execute(() => ({
          old: window.__e2eOldDocument === true,
          text: document.body.innerText,
        }));
        failed = afterLogin && old && text.includes('Login failed');
        return !old || failed;
      },
      { timeout: 15_000 },
    );
  } catch {
    throw new Error(`the document was not loaded anew; the page reads: ${(await pageText()).slice(0, 300)}`);
  }
  if (failed) throw new Error('the login failed');
  return waitForScreen(expected);
}

async function submitLogin(username, password) {
  await $('input[name="username"]').setValue(username);
  await $('input[name="password"]').setValue(password);
  await $('button[type="submit"]').click();
}

// Submits the login form and waits for the document that the login loads.
async function logIn(username, password, expected) {
  await markDocument();
  await submitLogin(username, password);
  return waitForNewDocument(expected, { afterLogin: true });
}

async function allTests() {
  return call('tests_list_all');
}

async function expectNothingStored() {
  expect(await call('app_data')).toEqual({ token: '', auth: 'Unauthenticated', locale: 'en' });
  expect(keyringToken()).toBe('');
}

describe('logging in', () => {
  beforeEach(async () => {
    await resetPlatform();
    await waitForScreen();
    // Each case starts logged out, on a fresh login page (no notification of the case before).
    if ((await call('app_data')).token !== '') await call('set_token', { newToken: '' });
    await markDocument();
    await browser.refresh();
    expect(await waitForNewDocument('login')).toBe('login');
  });

  it('stores the token, seeds the catalogue once and opens the application', async () => {
    expect(await testCount()).toBe(0);
    expect(await logIn(demoUser, demoPassword, 'app')).toBe('app');
    expect(await browser.execute(() => location.pathname)).toBe('/');

    const { token, auth } = await call('app_data');
    expect(auth).toBe('Authenticated');
    expect(token).toMatch(/^[\w-]+\.[\w-]+\.[\w-]+$/);
    expect(keyringToken()).toBe(token);
    // The token lives in the Secret Service only: no file of the application holds it, none of
    // its data, cache or config folders and not its output.
    expect(filesContaining(process.env.ORU_E2E_SPEC_DIR, token)).toEqual([]);
    expect(await testCount()).toBe(defaultCatalogueSize);

    // A second login sends the whole catalogue again: what is stored is kept as it is, and only
    // the default test deleted meanwhile comes back.
    const seeded = await allTests();
    const [deleted, ...kept] = seeded;
    await call('tests_delete', { id: deleted.id });
    await call('set_token', { newToken: '' });
    await markDocument();
    await browser.refresh();
    await waitForNewDocument('login');

    await logIn(demoUser, demoPassword, 'app');
    const reseeded = await allTests();
    expect(reseeded).toHaveLength(defaultCatalogueSize);
    const keptIds = new Set(kept.map((t) => t.id));
    const added = reseeded.filter((t) => !keptIds.has(t.id));
    expect(added.map((t) => t.name)).toEqual([deleted.name]);
    expect(added[0].id).not.toBe(deleted.id);
  });

  // The platform's answer that makes the login fail: a login mode of its control API, the
  // password typed, and the status the platform answers with.
  const refusals = [
    { what: 'a wrong password', mode: 'ok', password: 'not-the-password', status: 401 },
    { what: 'an answer that is not JSON', mode: 'not-json', password: demoPassword, status: 200 },
    { what: 'an answer whose token is empty', mode: 'empty-token', password: demoPassword, status: 200 },
  ];
  for (const { what, mode, password, status } of refusals) {
    it(`reports "Login failed" and stores nothing for ${what}`, async function () {
      if (!(await setLoginMode(mode))) {
        console.warn(`skipped: the local platform has no login mode "${mode}"`);
        this.skip();
      }
      const before = await testCount();
      const answered = platformRequests('POST', '/accounts/login', status);
      await markDocument();
      await submitLogin(demoUser, password);
      await waitForText('Login failed');
      // The request went out and was answered: the failure comes from the answer.
      expect(platformRequests('POST', '/accounts/login', status)).toBe(answered + 1);

      // Same document, same page, the typed values kept.
      expect(await browser.execute(() => window.__e2eOldDocument === true)).toBe(true);
      expect(await waitForScreen('login')).toBe('login');
      expect(await $('input[name="username"]').getValue()).toBe(demoUser);
      expect(await $('input[name="password"]').getValue()).toBe(password);
      await expectNothingStored();
      expect(await testCount()).toBe(before);
    });
  }

  const rejectedTokens = [
    { mode: 'expired', auth: 'ExpiredToken' },
    { mode: 'invalid', auth: 'InvalidToken' },
  ];
  for (const { mode, auth } of rejectedTokens) {
    it(`shows the invalid-token page for a stored ${mode} token; "Login again" leads back to login`, async () => {
      expect(await setLoginMode(mode)).toBe(true);
      await logIn(demoUser, demoPassword, 'invalid-token');

      expect((await call('app_data')).auth).toBe(auth);
      const text = await pageText();
      expect(text).toContain('Oops! something went wrong');
      expect(text).toContain('Invalid token, please login again');

      await markDocument();
      await $('button=Login again').click();
      await waitForNewDocument('login');
      await expectNothingStored();
    });
  }

  it('switches the page to Arabic, right to left, and back', async () => {
    expect(await browser.execute(() => document.documentElement.dir)).toBe('ltr');

    await markDocument();
    await $('button=العربية').click();
    await waitForNewDocument('login');
    expect(await browser.execute(() => document.documentElement.dir)).toBe('rtl');
    expect(await pageText()).toContain('مرحباً بعودتك! سجّل الدخول إلى حسابك');
    expect((await call('app_data')).locale).toBe('ar');

    await markDocument();
    await $('button=English').click();
    await waitForNewDocument('login');
    expect(await browser.execute(() => document.documentElement.dir)).toBe('ltr');
    expect(await pageText()).toContain('Welcome back! Login to your account');
    expect((await call('app_data')).locale).toBe('en');
  });

  after(async () => {
    // The platform's switches are global: none of this file's may reach the next one.
    await resetPlatform();
  });
});
