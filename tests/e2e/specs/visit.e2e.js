// The visit screen on the real application: tests added from the catalogue, results entered,
// the price set twice, the note, the patient drawer, printing with a picked doctor, and closing
// the visit; units shown and printed as stored; then a visit a doctor asked for over the
// realtime link, answered with a results file picked in the real file dialog. The host prints to
// PDF files (DESKTOP_PRINT_TO_PDF), whose text shows what was printed.
import { execFileSync, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { $, browser, expect } from '@wdio/globals';

import { call, control, pageText, resetPlatform, signIn, signInUnlessIn, waitForGone, waitForScreen, waitForText } from '../support/app.js';
import { recordCalls, recordedCalls } from '../support/calls.js';
import { uuidV4 } from '../support/desk.js';
import { printWith } from '../support/printing.js';
import { clickInView, typeInto } from '../support/screens.js';
import { platformState } from '../support/realtime.js';
import { unspecifiedPatientFields } from '../support/records.js';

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
  ...unspecifiedPatientFields,
};
const visitId = randomUUID();
const doctor = { id: randomUUID(), name: 'Dr Huda Kareem' };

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

// Presses the print button and answers the text of the new PDF once the print window has gone.
async function printAndRead() {
  const file = await printWith(() => $('button[aria-label="print"]').click());
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}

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
    await call('doctors_create', { data: doctor });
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
    // Opened in the laboratory: nothing to send back to a doctor.
    expect(await $('button[aria-label="send-to-doctor"]').isExisting()).toBe(false);
  });

  it('shows the patient in a drawer opened from the name, closed by a click outside it', async () => {
    await $('[data-role="patient-name"]').click();
    const drawer = await $('.mantine-Drawer-content');
    await drawer.waitForDisplayed({ timeout: 5000 });
    const shown = (await drawer.getText()).replace(/\s+/g, ' ');
    for (const text of ['Patient info', 'Visit Screen Layla', 'Female', 'Not specified']) expect(shown).toContain(text);
    await $('.mantine-Drawer-overlay').click({ x: -200, y: 0 });
    await drawer.waitForDisplayed({ reverse: true, timeout: 5000 });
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

  it("changes a numeric row's normal range in its dialog; the row shows what was stored", async () => {
    const rangeText = (name) =>
      browser.execute((name) => document.querySelector(`tr[data-parameter="${name}"] button`)?.textContent.trim() ?? '', name);
    expect(await rangeText('Random sugar')).toBe(`${await formatted(80)} - ${await formatted(140)}`);
    await clickInView(await $('tr[data-parameter="Random sugar"] button'));
    const dialog = await $('.mantine-Modal-content');
    await dialog.waitForDisplayed({ timeout: 5000 });
    for (const [label, before, after] of [['Min', '80', '60'], ['Max', '140', '150']]) {
      const field = await dialog.$(`.//label[normalize-space()="${label}"]/following::input[1]`);
      expect(await field.getValue()).toBe(before);
      await typeInto(field, after);
    }
    await browser.keys(['Enter']);
    await dialog.waitForDisplayed({ reverse: true, timeout: 10_000 });
    await waitForStored((v) => {
      const random = v.tests.flatMap((t) => t.parameters).find((p) => p.name === 'Random sugar');
      return random.normal.min === 60 && random.normal.max === 150;
    }, 'the new range');
    const shown = `${await formatted(60)} - ${await formatted(150)}`;
    await browser.waitUntil(async () => (await rangeText('Random sugar')) === shown, {
      timeout: 10_000,
      timeoutMsg: `the range button did not show ${shown}`,
    });
    // The other row keeps its own range.
    expect(await rangeText('Fasting sugar')).toBe(`${await formatted(70)} - ${await formatted(110)}`);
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

  it('prints the note and the result typed last, pressed at once, with the picked doctor', async () => {
    const picker = await $('[data-role="doctor-row"] input');
    await picker.click();
    await typeSlowly('huda');
    await (await option(doctor.name)).click();
    expect(await picker.getValue()).toBe(doctor.name);

    await $('textarea[aria-label="note"]').click();
    await browser.keys(['End']);
    await typeSlowly('; repeat in a week');
    const random = await $('input[aria-label="Random sugar"]');
    await random.click();
    await browser.keys(['End', 'Backspace', 'Backspace']);
    await typeSlowly('187');
    // No field is left before the button is pressed: both writes run while it waits.
    const text = await printAndRead();
    for (const expected of [patient.name, doctor.name, 'Fasting since last night; repeat in a week', '187', '12500', 'Amber']) {
      expect(text).toContain(expected);
    }
    await waitForStored((v) => v.note === 'Fasting since last night; repeat in a week', 'the longer note');
    // Picking a stored doctor created nobody.
    expect((await call('doctors_list')).filter((d) => d.name === doctor.name)).toHaveLength(1);
  });

  it('removes a test', async () => {
    await $(`[data-test="${urine.name}"] button[aria-label="remove-test"]`).click();
    await waitForGone(`[data-test="${urine.name}"]`, 10_000);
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

// The doctor picker: a typed name that is no stored doctor is taken as a new doctor, when the
// field is left or through its "Create" option, and `doctors_create` stores it.
describe("the visit screen's doctor picker", () => {
  const pickerPatient = { id: randomUUID(), name: 'Picker Samir', gender: 'Male', birthDate: '1975-11-02T00:00:00+00:00', ...unspecifiedPatientFields };
  const pickerVisit = randomUUID();
  const picker = () => $('[data-role="doctor-row"] input');
  // A click beside the field, on the row's icon: the field loses the focus.
  const leaveField = async () => $('[data-role="doctor-row"] .mantine-ThemeIcon-root').click();

  // Replaces the picker's text by `text`, typed.
  async function typeInPicker(text) {
    await (await picker()).click();
    await browser.keys(['Control', 'a']);
    await browser.keys(['Backspace']);
    await typeSlowly(text);
  }

  // Waits for the one new `doctors_create` call and for the stored doctor it made.
  async function waitForCreated(count, name) {
    let created = [];
    await browser.waitUntil(
      async () => {
        created = await recordedCalls('doctors_create');
        return created.length === count;
      },
      { timeout: 10_000, timeoutMsg: `${count} doctors_create calls were wanted, ${created.length} made` },
    );
    const { data } = created[count - 1];
    expect(data.name).toBe(name);
    expect(data.id).toMatch(uuidV4);
    let doctors = [];
    await browser.waitUntil(
      async () => {
        doctors = await call('doctors_list');
        return doctors.some((d) => d.id === data.id);
      },
      { timeout: 10_000, timeoutMsg: `${name} was not stored: ${JSON.stringify(doctors)}` },
    );
    expect(doctors.filter((d) => d.name === name)).toEqual([{ id: data.id, name }]);
  }

  before(async () => {
    await signInUnlessIn();
    await call('patients_create', { data: pickerPatient });
    await call('visits_create', { id: pickerVisit, patientId: pickerPatient.id, requestedBy: '', requestedTests: [] });
    await browser.execute((id) => window.location.assign(`/visits/${id}`), pickerVisit);
    await waitForScreen('app', { pathname: `/visits/${pickerVisit}` });
    await $('[data-screen="visit"]').waitForExist({ timeout: 10_000 });
    await recordCalls();
  });

  it('takes a typed new name as a doctor when the field is left, and stores it', async () => {
    await typeInPicker('Dr Salma Jaber');
    // Offered as the one option: nothing stored matches.
    await (await option('Create Dr Salma Jaber')).waitForDisplayed({ timeout: 5000 });
    await leaveField();
    await waitForCreated(1, 'Dr Salma Jaber');
    expect(await (await picker()).getValue()).toBe('Dr Salma Jaber');
    // Now listed: typing part of it offers it.
    await typeInPicker('salma');
    await (await option('Dr Salma Jaber')).waitForDisplayed({ timeout: 5000 });
  });

  it('leaves the picked doctor in place when the field is left with another text', async () => {
    await typeInPicker('Dr Nobody Yet');
    await leaveField();
    await browser.waitUntil(async () => (await (await picker()).getValue()) === 'Dr Salma Jaber', {
      timeout: 5000,
      timeoutMsg: 'the picked name did not come back',
    });
    await browser.pause(500);
    expect(await recordedCalls('doctors_create')).toHaveLength(1);
  });

  it('creates a doctor through the "Create" option, without the commas typed', async () => {
    await typeInPicker('Dr Yusuf, Ali');
    await (await option('Create Dr Yusuf, Ali')).click();
    await waitForCreated(2, 'Dr Yusuf Ali');
    expect(await (await picker()).getValue()).toBe('Dr Yusuf Ali');
    await leaveField();
  });
});

// A unit's letter case is part of its meaning ("µmol/L" is not "MMOL/L", "mIU/mL" not "MIU/ML"),
// and so is the order of its characters: the visit screen's rows, the printout and the patient
// page's history show each unit as it was stored, left to right, in either language.
describe('units on the visit screen, its printout and the patient page', () => {
  // The micro sign and the Greek mu both, each of which a capital would turn into a Latin-looking "M".
  const units = ['µmol/L', 'μg/dL', 'mIU/mL', 'mmol/L', 'pg/mL', '10^9/L'];
  const unitsTest = {
    id: randomUUID(),
    name: 'Visit Units',
    price: 1000,
    parameters: units.map((unit, i) => ({
      id: randomUUID(),
      fieldType: 'Numeric',
      name: `Analyte ${i + 1}`,
      unit,
      normal: { min: 1, max: 10 },
      choices: [],
    })),
  };
  const unitsPatient = { id: randomUUID(), name: 'Units Mariam', gender: 'Female', birthDate: '1982-04-09T00:00:00+00:00', ...unspecifiedPatientFields };
  const unitsVisit = randomUUID();

  // What each unit cell of the rows `rows` selects shows, by the row's first cell: its rendered
  // text (the letter case it is drawn in) and whether its characters are drawn in their stored
  // order, left to right and line after line (an Arabic screen lays "10^9/L" out as "L/9^10"
  // unless told otherwise).
  const shownUnits = (rows) =>
    browser.execute((rows) => {
      const drawnInOrder = (cell) => {
        const boxes = [];
        const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let i = 0; i < node.length; i += 1) {
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            // A character that starts a wrapped line also touches the end of the line before.
            boxes.push([...range.getClientRects()].filter((box) => box.width > 0).at(-1));
          }
        }
        return boxes.every((box, i) => {
          if (i === 0) return true;
          const before = boxes[i - 1];
          const nextLine = box.top >= before.bottom - 1;
          return nextLine || (Math.abs(box.top - before.top) < 1 && box.left > before.left);
        });
      };
      return Object.fromEntries(
        [...document.querySelectorAll(rows)].map((row) => {
          const cell = row.cells[row.cells.length - 1];
          return [row.cells[0].innerText.trim(), { text: cell.innerText.trim(), inOrder: drawnInOrder(cell) }];
        }),
      );
    }, rows);
  const storedUnits = Object.fromEntries(unitsTest.parameters.map((p) => [p.name, { text: p.unit, inOrder: true }]));

  before(async () => {
    await signInUnlessIn();
    await call('tests_create', { data: unitsTest });
    await call('patients_create', { data: unitsPatient });
    await call('visits_create', { id: unitsVisit, patientId: unitsPatient.id, requestedBy: '', requestedTests: [] });
    await call('visits_add_test', { visitId: unitsVisit, testId: unitsTest.id });
    const visit = await call('visits_retrieve', { id: unitsVisit });
    for (const p of visit.tests[0].parameters) await call('visits_set_parameter_value', { visitTestParameterId: p.id, value: '5' });
  });

  after(async () => {
    await call('set_locale', { locale: 'en' });
    await browser.refresh();
    await waitForScreen('app');
  });

  for (const locale of ['en', 'ar']) {
    it(`shows and prints every unit as stored, in its letter case and order (${locale})`, async () => {
      await call('set_locale', { locale });
      await browser.refresh();
      await waitForScreen('app');
      await browser.execute((id) => window.location.assign(`/visits/${id}`), unitsVisit);
      await waitForScreen('app', { pathname: `/visits/${unitsVisit}` });
      await $(`[data-test="${unitsTest.name}"]`).waitForExist({ timeout: 10_000 });
      expect(await browser.execute(() => document.documentElement.dir)).toBe(locale === 'ar' ? 'rtl' : 'ltr');
      expect(await shownUnits('tr[data-parameter]')).toEqual(storedUnits);

      const printed = await printAndRead();
      for (const unit of units) expect(printed).toContain(unit);

      // The patient page's history shows the visit's results with their units.
      await browser.execute((id) => window.location.assign(`/patients/${id}`), unitsPatient.id);
      await waitForScreen('app', { pathname: `/patients/${unitsPatient.id}` });
      const visit = await $('[data-visit] .mantine-Accordion-control');
      await visit.waitForClickable({ timeout: 10_000 });
      await visit.click();
      await browser.waitUntil(
        async () => browser.execute((name) => document.querySelector('[data-visit] tbody')?.innerText.includes(name) ?? false, unitsTest.parameters.at(-1).name),
        { timeout: 10_000, timeoutMsg: "the visit's results did not show" },
      );
      expect(await shownUnits('[data-visit] tbody tr')).toEqual(storedUnits);
    });
  }
});

// The X windows shown now.
function shownWindows() {
  const run = spawnSync('xdotool', ['search', '--onlyvisible', '--name', ''], { encoding: 'utf8', timeout: 10_000 });
  return run.stdout.split('\n').filter(Boolean);
}

// Picks `file` in the file dialog that pressing `button` opens, as a user would from the keyboard:
// the location field (Ctrl+L), the path typed, Enter.
async function pickFileWith(button, file) {
  const before = shownWindows();
  await button.click();
  let dialog = [];
  await browser.waitUntil(
    () => {
      dialog = shownWindows().filter((id) => !before.includes(id));
      return dialog.length > 0;
    },
    { timeout: 10_000, timeoutMsg: 'no file dialog appeared' },
  );
  const xdotool = (...args) => {
    const run = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 10_000 });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${run.stderr}`);
  };
  // The dialog draws its widgets after it is mapped.
  await browser.pause(500);
  xdotool('windowfocus', '--sync', dialog[0], 'key', 'ctrl+l');
  await browser.pause(200);
  xdotool('type', '--delay', '20', file);
  await browser.pause(300);
  xdotool('key', 'Return');
  await browser.waitUntil(() => shownWindows().every((id) => !dialog.includes(id)), {
    timeout: 10_000,
    timeoutMsg: 'the file dialog did not close',
  });
}

const sendButton = () => $('button[aria-label="send-to-doctor"]');

async function waitForSendState(expected, timeout) {
  let seen = '';
  await browser.waitUntil(
    async () => {
      seen = await (await sendButton()).getAttribute('data-state');
      return seen === expected;
    },
    { timeout, interval: 100, timeoutMsg: `the send button showed ${seen}, not ${expected}` },
  );
}

// Points at the send button and waits until its tooltip says `expected`.
async function expectSendTooltip(expected) {
  await (await sendButton()).moveTo();
  let seen = [];
  await browser.waitUntil(
    async () => {
      seen = await browser.execute(() => [...document.querySelectorAll('.mantine-Tooltip-tooltip')].map((t) => t.innerText.trim()));
      return seen.includes(expected);
    },
    { timeout: 5000, interval: 100, timeoutMsg: `the tooltip did not say "${expected}": ${JSON.stringify(seen)}` },
  );
  await $('[data-role="doctor-row"] .mantine-ThemeIcon-root').moveTo();
}

describe('a visit a doctor asked for', () => {
  const request = {
    patient: { id: randomUUID(), name: 'Requested Rana', gender: 'Female', birthDate: '1985-07-02T00:00:00+00:00' },
    connectionId: `e2e-connection-${randomUUID()}`,
    tests: ['Complete blood count', 'Fasting glucose'],
  };
  let file;
  let bytes;

  before(async () => {
    file = path.join(process.env.ORU_E2E_SPEC_DIR, 'results for the doctor.pdf');
    bytes = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7) % 256));
    fs.writeFileSync(file, bytes);
    await resetPlatform();
    const sent = await control('POST', 'request-tests', request);
    expect(sent.status).toBe(200);
    await browser.waitUntil(
      async () => (await platformState()).received.requestTestsAcks.some((a) => a.connectionId === request.connectionId),
      { timeout: 15_000, timeoutMsg: 'the request was not acknowledged' },
    );
    const [visit] = await call('visits_patients_visits', { patientId: request.patient.id });
    await browser.execute((id) => window.location.assign(`/visits/${id}`), visit.id);
    await waitForScreen('app', { pathname: `/visits/${visit.id}` });
    await $('[data-screen="visit"]').waitForExist({ timeout: 10_000 });
  });

  it('shows the tests the doctor asked for and a button to send the results', async () => {
    // One badge a requested test, in order (the badges draw them in capitals).
    const badges = await browser.execute(() =>
      [...document.querySelectorAll('[data-role="doctor-row"] .mantine-Badge-root')].map((b) => b.textContent.trim()),
    );
    expect(badges).toEqual(request.tests);
    await waitForSendState('PendingSent', 5000);
    await expectSendTooltip('Sned to doctor');
  });

  it('sends the picked file with the visit\u2019s connection and patient, and shows the acknowledgement', async () => {
    await pickFileWith(await sendButton(), file);
    await waitForSendState('Succeed', 15_000);
    await expectSendTooltip('Test papers sent to doctor successfully');
    const results = (await platformState()).received.testsResults;
    expect(results).toHaveLength(1);
    expect(results[0]).toMatchObject({ connectionId: request.connectionId, patientId: request.patient.id, valid: true, acknowledged: true });
    expect(Buffer.from(results[0].file, 'base64').equals(bytes)).toBe(true);
  });

  it('shows "Failed" when no acknowledgement comes, and a late one still turns it into success', async () => {
    expect((await control('POST', 'switches', { ackResults: false })).status).toBe(200);
    await pickFileWith(await sendButton(), file);
    await waitForSendState('Loading', 5000);
    expect(await (await sendButton()).isEnabled()).toBe(false);
    await waitForSendState('Failed', 15_000);
    await expectSendTooltip('Failed to send tests to doctor');
    const results = (await platformState()).received.testsResults;
    expect(results).toHaveLength(2);
    expect(results[1]).toMatchObject({ connectionId: request.connectionId, patientId: request.patient.id, acknowledged: false });

    expect((await control('POST', 'tests-results-ack', { connectionId: request.connectionId })).status).toBe(200);
    await waitForSendState('Succeed', 5000);
  });

  after(async () => {
    await resetPlatform();
  });
});
