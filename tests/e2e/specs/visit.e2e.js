// The visit screen on the real application: tests added from the catalogue, results entered,
// the price set twice, the note, and closing the visit.
import { randomUUID } from 'node:crypto';

import { $, browser, expect } from '@wdio/globals';

import { call, pageText, resetPlatform, signIn, waitForScreen, waitForText } from '../support/app.js';

const glucose = {
  id: randomUUID(),
  name: 'Visit Glucose',
  price: 3000,
  parameters: [
    { id: randomUUID(), fieldType: 'Numeric', name: 'Fasting sugar', unit: 'mg/dL', normal: { min: 70, max: 110 }, choices: [] },
    { id: randomUUID(), fieldType: 'Numeric', name: 'Random sugar', unit: 'mg/dL', normal: { min: 80, max: 140 }, choices: [] },
  ],
};
const urine = {
  id: randomUUID(),
  name: 'Visit Urine',
  price: 2000,
  parameters: [{ id: randomUUID(), fieldType: 'Choices', name: 'Colour', unit: '', normal: { min: 0, max: 0 }, choices: ['Yellow', 'Amber', 'Red'] }],
};
const patient = {
  id: randomUUID(),
  name: 'Visit Screen Layla',
  gender: 'Female',
  birthDate: '1990-03-01T00:00:00+00:00',
  address: '',
  phoneNumber: '',
  maritalStatus: 'NotSpecified',
  job: '',
  bloodType: '',
  isSmoker: 'NotSpecified',
  isAlcoholic: 'NotSpecified',
};
const visitId = randomUUID();

const formatted = (n) => browser.execute((n) => new Intl.NumberFormat().format(n), n);
const stored = () => call('visits_retrieve', { id: visitId });

// Waits until the stored visit meets `check`, naming what it last held.
async function waitForStored(check, what) {
  let last;
  await browser.waitUntil(
    async () => {
      last = await stored();
      return check(last);
    },
    { timeout: 10_000, interval: 200, timeoutMsg: `the visit did not store ${what}: ${JSON.stringify(last)}` },
  );
}

// Types one key at a time, letting the formatted number fields settle between keys.
async function typeSlowly(text, ...after) {
  for (const key of text) {
    await browser.keys([key]);
    await browser.pause(60);
  }
  if (after.length) await browser.keys(after);
}

const option = (label) => $(`//*[@role="option" and normalize-space()="${label}"]`);
const priceButton = () => $('[data-role="price"]');
const priceText = () => browser.execute(() => document.querySelector('[data-role="price"]')?.innerText.trim() ?? null);

async function addTest(search, name) {
  await $('button[aria-label="add-test"]').click();
  const field = await $('.mantine-Combobox-search');
  await field.waitForDisplayed();
  await browser.waitUntil(async () => (await browser.execute(() => document.activeElement?.className ?? '')).includes('mantine-Combobox-search'), {
    timeout: 5000,
    timeoutMsg: 'the search field did not take the focus',
  });
  await field.setValue(search);
  const wanted = await option(name);
  await wanted.waitForExist({ timeout: 10_000, timeoutMsg: `"${name}" was not offered for "${search}"` });
  await wanted.click();
  await $(`[data-test="${name}"]`).waitForExist({ timeout: 10_000 });
}

async function setPrice(price) {
  await (await priceButton()).click();
  const field = await $('input[aria-label="price"]');
  await field.waitForDisplayed();
  await browser.waitUntil(async () => browser.execute(() => document.activeElement?.getAttribute('aria-label') === 'price'), {
    timeout: 5000,
    timeoutMsg: 'the price field did not take the focus',
  });
  const shown = await field.getValue();
  await browser.execute(() => document.activeElement.select());
  await typeSlowly(String(price), 'Enter');
  await browser.waitUntil(async () => (await priceText()) === (await formatted(price)), {
    timeout: 10_000,
    timeoutMsg: `the price button did not show ${price}`,
  });
  await field.waitForDisplayed({ reverse: true });
  return shown;
}

describe('the visit screen', () => {
  before(async () => {
    await resetPlatform();
    await waitForScreen('login');
    await signIn();
    await call('tests_create', { data: glucose });
    await call('tests_create', { data: urine });
    await call('patients_create', { data: patient });
    await call('visits_create', { id: visitId, patientId: patient.id, requestedBy: '', requestedTests: [] });
    // Opened straight from its address: there is no screen before it to go back to.
    await browser.execute((id) => window.location.assign(`/visits/${id}`), visitId);
    await waitForScreen('app', { pathname: `/visits/${visitId}` });
    await $('[data-screen="visit"]').waitForExist({ timeout: 10_000 });
  });

  it('shows a visit without tests with its patient and price', async () => {
    const text = await pageText();
    expect(text).toContain('Visit Screen Layla');
    expect(text).toContain('No test selected');
    expect(text).toContain('You can select tests for this visit by clicking the + icon on the upper right corner');
    expect((await priceText())).toBe('0');
  });

  it('adds two tests from the catalogue, each with its parameters', async () => {
    await addTest('  visit GLU', glucose.name);
    await addTest('urine', urine.name);
    expect(await pageText()).not.toContain('No test selected');
    await waitForStored((v) => v.tests.map((t) => t.name).join() === 'Visit Glucose,Visit Urine', 'both tests');
    // The range button of a numeric row shows its normal range.
    expect(await pageText()).toContain(`${await formatted(70)} - ${await formatted(110)}`);
  });

  it('stores the results when their fields are left, one out of its range', async () => {
    const fasting = await $('input[aria-label="Fasting sugar"]');
    expect(await fasting.getAttribute('placeholder')).toBe('Value');
    await fasting.click();
    await typeSlowly('12500');
    expect(await fasting.getValue()).toBe('12,500');
    await browser.keys(['Tab']);
    const random = await $('input[aria-label="Random sugar"]');
    await random.click();
    await typeSlowly('95', 'Tab');
    await $('input[aria-label="Colour"]').click();
    await (await option('Amber')).click();
    await browser.keys(['Tab']);
    await waitForStored((v) => {
      const values = v.tests.flatMap((t) => t.parameters.map((p) => p.value));
      return values.join() === '12500,95,Amber';
    }, 'the three results');
  });

  it('sets the price twice; the dialog shows the current price the second time', async () => {
    expect(await setPrice(15000)).toBe(await formatted(0));
    expect(await setPrice(20000)).toBe('15,000');
    await waitForStored((v) => v.price === 20000, 'the second price');
    // Tests added or removed leave the price alone.
    expect((await stored()).tests.map((t) => t.price)).toEqual([3000, 2000]);
  });

  it('stores the note when its field is left', async () => {
    await $('textarea[aria-label="note"]').click();
    await typeSlowly('Fasting since last night', 'Tab');
    await waitForStored((v) => v.note === 'Fasting since last night', 'the note');
  });

  it('removes a test', async () => {
    await $(`[data-test="${urine.name}"] button[aria-label="remove-test"]`).click();
    await $(`[data-test="${urine.name}"]`).waitForExist({ reverse: true, timeout: 10_000 });
    await waitForStored((v) => v.tests.length === 1 && v.price === 20000, 'one test and the same price');
  });

  it('closes the visit and, with nothing to go back to, goes home', async () => {
    await $('button[aria-label="close-visit"]').click();
    await waitForText('Visit closed successfully');
    await browser.waitUntil(async () => (await browser.execute(() => location.pathname)) === '/', {
      timeout: 10_000,
      timeoutMsg: 'closing did not go home',
    });
    const open = await call('visits_list', { page: 1, filter: { duration: null, search: '', sortBy: 'datetime', status: 'Checking' } });
    expect(open.data.map((v) => v.id)).not.toContain(visitId);
    const done = await call('visits_list', { page: 1, filter: { duration: null, search: '', sortBy: 'datetime', status: 'Done' } });
    expect(done.data.map((v) => v.id)).toContain(visitId);
  });
});
