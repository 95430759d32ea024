// The home screen of open visits and the open-visit palette: the empty desk, finding a patient
// by a part of the name or of the phone number, opening a visit, registering from the palette,
// and every open visit within reach when there are more than a page of them.
import { $, $$, browser, expect } from '@wdio/globals';

import { call, pageText, signIn, waitForGone, waitForScreen, waitForText } from '../support/app.js';
import { clickButton, go, typeInto, uuidV4, waitForLocation, waitForScreenAt } from '../support/desk.js';

const pageSize = 20;

async function openVisits() {
  const all = [];
  for (let page = 1; ; page += 1) {
    const answer = await call('visits_list', {
      page,
      filter: { status: 'Checking', search: '', sortBy: 'datetime', duration: null },
    });
    all.push(...answer.data);
    if (page >= answer.totalPages || answer.data.length === 0) return all;
  }
}

async function closeEveryVisit() {
  for (const visit of await openVisits()) await call('visits_close', { id: visit.id });
}

let seeded = 0;
async function registerPatient(name, phoneNumber, gender = 'Male') {
  seeded += 1;
  const id = `00000000-0000-4000-8000-${String(seeded).padStart(12, '0')}`;
  await call('patients_create', {
    data: {
      id, name, gender, phoneNumber,
      birthDate: '1990-05-16T21:00:00+00:00', address: '', maritalStatus: 'NotSpecified', job: '',
      bloodType: 'NotSpecified', isSmoker: 'NotSpecified', isAlcoholic: 'NotSpecified',
    },
  });
  return id;
}

// A fresh home screen: drawn anew, so it reads the open visits again.
async function goHome() {
  await go('/help');
  await waitForScreenAt('/help', 'help');
  await go('/');
  await browser.waitUntil(
    async () => browser.execute(() => !!document.querySelector('[data-screen="home"]')),
    { timeout: 10_000, timeoutMsg: 'the home screen was not drawn' },
  );
}

// The cards shown, each as the visit's id.
async function cardIds() {
  return browser.execute(() => [...document.querySelectorAll('[data-visit-id]')].map((e) => e.dataset.visitId));
}

async function waitForCards(test, what) {
  let ids = [];
  await browser.waitUntil(
    async () => {
      ids = await cardIds();
      return test(ids);
    },
    { timeout: 10_000, interval: 100, timeoutMsg: `expected ${what}, the cards are ${ids.join(', ')}` },
  );
  return ids;
}

async function openPalette() {
  await clickButton('Open visit');
  await $('input[placeholder="Open visit"]').waitForDisplayed({ timeout: 5_000 });
}

// The names the palette lists, once they are exactly `names`.
async function waitForEntries(names) {
  let shown = [];
  await browser.waitUntil(
    async () => {
      shown = await browser.execute(() =>
        [...document.querySelectorAll('.mantine-Spotlight-action .mantine-Spotlight-actionLabel')].map((e) => e.textContent),
      );
      return JSON.stringify(shown) === JSON.stringify(names);
    },
    { timeout: 10_000, interval: 100, timeoutMsg: `expected the entries ${names.join(', ')}, saw ${shown.join(', ')}` },
  );
}

async function search(text) {
  const input = await $('input[placeholder="Open visit"]');
  await input.click();
  await browser.keys(['Control', 'a']);
  await browser.keys(['Backspace']);
  await input.addValue(text);
}

async function paletteClosed() {
  await waitForGone('input[placeholder="Open visit"]', 5_000);
}

async function pickEntry(name) {
  for (const entry of await $$('.mantine-Spotlight-action')) {
    if ((await entry.$('.mantine-Spotlight-actionLabel').getText()) === name) {
      await entry.click();
      return;
    }
  }
  throw new Error(`no entry ${name}`);
}

async function waitForVisitScreen() {
  const at = await waitForLocation((at) => /^\/visits\/[^/]+$/.test(at), "a visit's screen");
  await waitForScreenAt(at, 'visit');
  return at.slice('/visits/'.length);
}

describe('the home screen and the open-visit palette', () => {
  before(async () => {
    await waitForScreen();
    await signIn();
    await registerPatient('Karim Saleh', '07801112233');
    await registerPatient('Karima Noor', '07509998877', 'Female');
    await registerPatient('Omar Yusuf', '');
  });

  beforeEach(async () => {
    await closeEveryVisit();
  });

  it('shows the empty desk while no visit is open', async () => {
    await goHome();
    await waitForText('No active visit');
    await waitForText('There is no active visit, all visits have been closed');
    expect(await cardIds()).toEqual([]);
    expect(await pageText()).toContain('Open visit');
  });

  it('finds patients by a part of the name and by the phone number, and opens a visit with one pick', async () => {
    await goHome();
    await openPalette();
    await search('rim');
    await waitForEntries(['Karim Saleh', 'Karima Noor']);
    // Each entry shows the phone number as stored.
    expect(await pageText()).toContain('07509998877');

    // The back end matches a phone number by its beginning.
    await search('075099');
    await waitForEntries(['Karima Noor']);
    await pickEntry('Karima Noor');

    const visitId = await waitForVisitScreen();
    expect(visitId).toMatch(uuidV4);
    const visit = await call('visits_retrieve', { id: visitId });
    expect(visit.patient.name).toBe('Karima Noor');
    expect(visit.requestedBy).toBe('');
    expect(visit.requestedTests).toEqual([]);
    // The palette closed and forgot its text.
    await paletteClosed();

    await goHome();
    await waitForCards((ids) => ids.includes(visitId), 'the new visit on the desk');
    await waitForText('Karima Noor');
    await waitForText('No test selected');
  });

  it('opens a second visit when the same patient is picked again', async () => {
    await goHome();
    const opened = [];
    for (let i = 0; i < 2; i += 1) {
      await openPalette();
      await search('Omar');
      await waitForEntries(['Omar Yusuf']);
      await pickEntry('Omar Yusuf');
      opened.push(await waitForVisitScreen());
      await goHome();
    }
    expect(opened[0]).not.toBe(opened[1]);
    await waitForCards((ids) => opened.every((id) => ids.includes(id)), 'both visits on the desk');
  });

  it('"Add" registers a new patient and opens their visit', async () => {
    await goHome();
    await openPalette();
    await search('Nobody here');
    await waitForEntries([]);
    await clickButton('Add');
    await waitForLocation((at) => at === '/patients/add?from=HOME', 'the new-patient form from home');
    await paletteClosed();

    await typeInto('Name', 'Huda Kareem');
    await typeInto('Phone number', '07712223344');
    await clickButton('Save');
    const visitId = await waitForVisitScreen();
    const visit = await call('visits_retrieve', { id: visitId });
    expect(visit.patient.name).toBe('Huda Kareem');
    expect(visit.patient.phoneNumber).toBe('07712223344');

    await goHome();
    await waitForCards((ids) => ids.includes(visitId), 'the new visit on the desk');
  });

  it('keeps a long name and a large price inside their card in a narrow Arabic window', async () => {
    const patientId = await registerPatient('عبد الرحمن محمد عبد الله الحسيني البغدادي', '');
    const others = await registerPatient('Alexandria Konstantinopoulou-Whitfield', '', 'Female');
    for (const [index, id] of [patientId, others, patientId].entries()) {
      const visitId = `00000000-0000-4000-a000-${String(index).padStart(12, '0')}`;
      await call('visits_create', { id: visitId, patientId: id, requestedBy: '', requestedTests: [] });
      await call('visits_set_price', { id: visitId, price: 12500000 });
    }
    const size = await browser.getWindowSize();
    try {
      await browser.setWindowSize(800, 700);
      await call('set_locale', { locale: 'ar' });
      await browser.refresh();
      await waitForScreen();
      await goHome();
      await waitForCards((ids) => ids.length === 3, 'three cards');
      // Every part of a card lies inside it, and the price is shown whole.
      const escapes = await browser.execute(() => {
        const out = [];
        for (const card of document.querySelectorAll('[data-visit-id]')) {
          const box = card.getBoundingClientRect();
          for (const part of card.querySelectorAll('*')) {
            const r = part.getBoundingClientRect();
            if (r.width === 0 && r.height === 0) continue;
            if (r.left < box.left - 0.5 || r.right > box.right + 0.5)
              out.push(`${card.dataset.visitId}: ${part.tagName} "${part.textContent}" leaves the card`);
          }
          for (const label of card.querySelectorAll('.mantine-Badge-label'))
            if (label.scrollWidth > label.clientWidth) out.push(`${card.dataset.visitId}: "${label.textContent}" is cut`);
        }
        return out;
      });
      expect(escapes).toEqual([]);
    } finally {
      await call('set_locale', { locale: 'en' });
      await browser.setWindowSize(size.width, size.height);
      await browser.refresh();
      await waitForScreen();
    }
  });

  it('reaches every one of 25 open visits, oldest first, a page at a time', async () => {
    const patientId = await registerPatient('Many Visits', '');
    const created = [];
    for (let i = 0; i < 25; i += 1) {
      const id = `00000000-0000-4000-9000-${String(i).padStart(12, '0')}`;
      await call('visits_create', { id, patientId, requestedBy: '', requestedTests: [] });
      created.push(id);
    }
    const oldestFirst = (await openVisits()).map((v) => v.id);
    expect([...oldestFirst].sort()).toEqual([...created].sort());

    await goHome();
    const first = await waitForCards((ids) => ids.length === pageSize, 'a full first page');
    expect(first).toEqual(oldestFirst.slice(0, pageSize));
    await waitForText('1 - 20 / 25');

    await clickButton('2', '.mantine-Pagination-root');
    const second = await waitForCards((ids) => ids.length === 5, 'the five newest on the second page');
    expect(second).toEqual(oldestFirst.slice(pageSize));
    await waitForText('21 - 25 / 25');
  });
});
