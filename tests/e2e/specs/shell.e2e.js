// The application's frame after login: the navigation bar with its active item, every route of
// the table by the bar and by address, the footer's connection badge, version and logout.
import fs from 'node:fs';

import { $, $$, browser, expect } from '@wdio/globals';

import { call, control, keyringToken, pageText, resetPlatform, signIn, waitForScreen, waitForText } from '../support/app.js';

// What the window shows: the stand-in screen's name and id, whether the frame is there, and
// which navigation items are marked active.
async function shown() {
  return browser.execute(() => {
    const screen = document.querySelector('[data-screen]');
    return {
      path: location.pathname,
      screen: screen ? screen.dataset.screen : null,
      id: screen ? (screen.dataset.id ?? null) : null,
      frame: document.querySelector('nav') !== null && document.querySelector('footer') !== null,
      active: [...document.querySelectorAll('nav a[data-active="true"]')].map((a) => a.getAttribute('href')),
    };
  });
}

// Loads the document anew at `path`, as typing the address would.
async function openAddress(path) {
  await browser.execute((p) => window.location.assign(p), path);
  await waitForScreen('app', { pathname: path });
}

// How many update checks the platform has answered.
function updateChecks() {
  const log = fs.readFileSync(process.env.ORU_E2E_PLATFORM_LOG, 'utf8');
  return log.split('\n').filter((line) => / GET \/updates\//.test(line)).length;
}

async function footerText() {
  return browser.execute(() => document.querySelector('footer').innerText.replace(/\s+/g, ' ').trim());
}

async function waitForLink(state, timeout = 10_000) {
  await browser.waitUntil(async () => (await footerText()).startsWith(`${state} `), {
    timeout,
    timeoutMsg: `the footer did not show "${state}": ${await footerText()}`,
  });
}

describe('the application frame', () => {
  let version;
  let patientId;
  let visitId;

  before(async () => {
    await resetPlatform();
    await waitForScreen('login');
    version = await call('app:version');
    await signIn();
    // A stored visit for the visit route.
    patientId = crypto.randomUUID();
    visitId = crypto.randomUUID();
    await call('patients_create', {
      data: {
        id: patientId,
        name: 'Frame Patient',
        gender: 'Female',
        birthDate: '1990-01-01T00:00:00+00:00',
        address: '',
        phoneNumber: '',
        job: '',
        maritalStatus: 'NotSpecified',
        bloodType: 'NotSpecified',
        isSmoker: 'NotSpecified',
        isAlcoholic: 'NotSpecified',
      },
    });
    await call('visits_create', { id: visitId, patientId, requestedBy: '', requestedTests: [] });
  });

  it('shows the navigation bar in its groups and the footer with the version and the link state', async () => {
    await openAddress('/');
    const items = await browser.execute(() =>
      [...document.querySelectorAll('nav a')].map((a) => [a.getAttribute('href'), a.getAttribute('aria-label')]),
    );
    expect(items).toEqual([
      ['/', 'Home'],
      ['/patients', 'Patients'],
      ['/visits', 'Visits'],
      ['/tests', 'Tests'],
      ['/finance', 'Finance'],
      ['/settings', 'Settings'],
      ['/help', 'Help'],
    ]);
    expect(await shown()).toEqual({ path: '/', screen: 'home', id: null, frame: true, active: ['/'] });
    // The realtime client connects to the local platform by itself.
    await waitForLink('Connected');
    expect(await footerText()).toBe(`Connected v${version} Logout`);
  });

  it('opens the home screen in the frame when the program starts with a stored session', async () => {
    // A new run of the program, the token still in the keyring: the window opens at its page.
    await browser.reloadSession();
    await waitForScreen('app');
    await browser.waitUntil(async () => (await shown()).screen === 'home', {
      timeoutMsg: `the first screen is not home: ${JSON.stringify(await shown())}`,
    });
    expect(await shown()).toEqual({ path: '/', screen: 'home', id: null, frame: true, active: ['/'] });
  });

  it('shows "Disconnected" while the platform\'s realtime server is down and "Connected" once it is back', async () => {
    await openAddress('/');
    await waitForLink('Connected');
    expect((await control('POST', 'realtime', { accepting: false })).status).toBe(200);
    try {
      await waitForLink('Disconnected');
    } finally {
      expect((await control('POST', 'realtime', { accepting: true })).status).toBe(200);
    }
    // The client retries by itself, at most 5 s apart.
    await waitForLink('Connected', 15_000);
    expect(await footerText()).toBe(`Connected v${version} Logout`);
  });

  it('opens every screen of the bar without loading the document again, checking for an update on each', async () => {
    await openAddress('/');
    await browser.execute(() => {
      window.__e2eSameDocument = true;
    });
    await browser.waitUntil(async () => updateChecks() > 0, { timeoutMsg: 'the frame did not check for an update' });
    const checksBefore = updateChecks();
    for (const [path, screen] of [
      ['/patients', 'patients'],
      ['/visits', 'visits'],
      ['/tests', 'tests'],
      ['/finance', 'finance'],
      ['/settings', 'settings'],
      ['/help', 'help'],
      ['/', 'home'],
    ]) {
      await $(`nav a[href="${path}"]`).click();
      await browser.waitUntil(async () => (await shown()).screen === screen, { timeoutMsg: `${path} did not open` });
      expect(await shown()).toEqual({ path, screen, id: null, frame: true, active: [path] });
    }
    expect(await browser.execute(() => window.__e2eSameDocument === true)).toBe(true);
    // Each screen mounts a frame of its own, whose update badge asks once.
    await browser.waitUntil(async () => updateChecks() >= checksBefore + 7, {
      timeoutMsg: `${updateChecks() - checksBefore} update checks for 7 screens`,
    });
    await browser.pause(500);
    expect(updateChecks()).toBe(checksBefore + 7);
  });

  it('resolves every path of the route table by address, fixed segments before parameters', async () => {
    const cases = [
      ['/', 'home', null, ['/']],
      ['/patients', 'patients', null, ['/patients']],
      ['/patients/add', 'patient-add', null, ['/patients']],
      [`/patients/${patientId}`, 'patient', patientId, ['/patients']],
      [`/patients/edit/${patientId}`, 'patient-edit', patientId, ['/patients']],
      ['/visits', 'visits', null, ['/visits']],
      [`/visits/${visitId}`, 'visit', visitId, ['/visits']],
      ['/tests', 'tests', null, ['/tests']],
      ['/tests/add', 'test-add', null, ['/tests']],
      ['/tests/edit/some-test', 'test-edit', 'some-test', ['/tests']],
      ['/finance', 'finance', null, ['/finance']],
      ['/settings', 'settings', null, ['/settings']],
      ['/help', 'help', null, ['/help']],
    ];
    for (const [path, screen, id, active] of cases) {
      await openAddress(path);
      await browser.waitUntil(async () => (await shown()).screen === screen, {
        timeoutMsg: `${path} did not show ${screen}: ${JSON.stringify(await shown())}`,
      });
      expect(await shown()).toEqual({ path, screen, id, frame: true, active });
    }
  });

  it('draws the print page without the frame, and nothing for a path without a route', async () => {
    await openAddress('/print/visits');
    await browser.waitUntil(async () => (await shown()).screen === 'print');
    expect(await shown()).toEqual({ path: '/print/visits', screen: 'print', id: null, frame: false, active: [] });

    await openAddress('/nowhere');
    expect(await shown()).toEqual({ path: '/nowhere', screen: null, id: null, frame: false, active: [] });
    expect((await pageText()).trim()).toBe('');
  });

  it('says that no visit is there for an unknown visit id, once its reading has failed, and leads home', async () => {
    // The back end refuses an unknown visit id with its fixed failure text; the page reads it
    // three more times (1, 2 and 4 s apart) before it gives up.
    await openAddress('/visits/no-such-visit');
    await waitForText('Loading...');
    await waitForText('Visit not found', 15_000);
    expect(await shown()).toEqual({ path: '/visits/no-such-visit', screen: 'visit-missing', id: 'no-such-visit', frame: true, active: ['/visits'] });
    const text = await pageText();
    expect(text).toContain('There is no visit at this address, or it could not be read');
    expect(text).not.toContain('Loading...');
    expect(text).not.toContain('Could not load the data');

    await $('[data-screen="visit-missing"]').$('a=Home').click();
    await browser.waitUntil(async () => (await shown()).screen === 'home');
    expect((await shown()).path).toBe('/');
  });

  it('logs out to the login page', async () => {
    await openAddress('/settings');
    await $('footer').$('button=Logout').click();
    await waitForScreen('login', { pathname: '/settings' });
    expect(keyringToken()).toBe('');
    expect(await $$('nav')).toHaveLength(0);
  });
});
