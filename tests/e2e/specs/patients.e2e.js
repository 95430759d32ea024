// The patient register on the real application: paging, the settled search, deleting after a
// confirmation, and the chat link handed to the shell.
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { $, browser, expect } from '@wdio/globals';

import { call, pageText, resetPlatform, signIn, signInUnlessIn, waitForScreen, waitForText } from '../support/app.js';
import { recordCalls, recordedCalls } from '../support/calls.js';
import { go } from '../support/desk.js';
import { choosePage, openFromNavigation, tableRows, waitForPaging } from '../support/screens.js';

const families = ['Haddad', 'Saleh', 'Karim'];
const chatPhone = '+964 770 555 0123';

// 45 patients: three families of 15; numbers 0770 123 40NN, but for the first, stored as typed
// with a plus sign and blanks, and the second, who has none.
const patients = Array.from({ length: 45 }, (_, index) => {
  const nn = String(index + 1).padStart(2, '0');
  let phoneNumber = `077012340${nn}`;
  if (index === 0) phoneNumber = chatPhone;
  if (index === 1) phoneNumber = '';
  return {
    id: randomUUID(),
    name: `Zaid ${families[index % 3]} ${nn}`,
    gender: index % 2 ? 'Female' : 'Male',
    birthDate: '1990-01-15T00:00:00+00:00',
    address: `Street ${nn}`,
    phoneNumber,
    maritalStatus: 'NotSpecified',
    job: '',
    bloodType: '',
    isSmoker: 'NotSpecified',
    isAlcoholic: 'NotSpecified',
  };
});
const byName = patients.map((p) => p.name).sort();

const searchField = () => $('input[placeholder="Search patients"]');
const row = (name) => $(`//tbody/tr[.//a[normalize-space(.)="${name}"]]`);
const button = (text) => $(`//button[normalize-space(.)="${text}"]`);
const settle = (ms = 700) => browser.pause(ms);

function appLogCount(text) {
  const log = fs.readFileSync(path.join(process.env.ORU_E2E_SPEC_DIR, 'app.log'), 'utf8');
  return log.split(text).length - 1;
}

// Puts each of `values` into the search field in turn, 30 ms apart, as a quick typist does
// (the driver's own key presses can take longer than the settling time each).
async function typeInSearch(values) {
  await browser.executeAsync((values, done) => {
    const field = document.querySelector('input[placeholder="Search patients"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    field.focus();
    let next = 0;
    const step = () => {
      if (next === values.length) {
        done();
        return;
      }
      setValue.call(field, values[next++]);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      setTimeout(step, 30);
    };
    step();
  }, values);
}

// Empties the search field with its clear button, then types `text` letter by letter.
async function search(text) {
  const field = await searchField();
  if ((await field.getValue()) !== '') await $('button[aria-label="clear"]').click();
  await typeInSearch([...text].map((_, i) => text.slice(0, i + 1)));
}

// Waits until the confirmation dialog has come in (a click during its entrance can miss).
async function waitForDialog() {
  await waitForText('Are you sure you want to do this action?');
  await browser.waitUntil(
    () =>
      browser.execute(() => {
        const content = document.querySelector('.mantine-Modal-content');
        return !!content && getComputedStyle(content).opacity === '1' && content.getAnimations().length === 0;
      }),
    { timeout: 5000, timeoutMsg: 'the dialog did not settle' },
  );
}

describe('the patients page', () => {
  before(async () => {
    await resetPlatform();
    await waitForScreen('login');
    await signIn();
    for (const data of patients) await call('patients_create', { data });
    await openFromNavigation('Patients', '/patients');
    await waitForPaging('1 - 20 / 45');
  });

  it('lists the register by name, 20 rows a page, with its counters, and pages to the last', async () => {
    const text = await pageText();
    expect(text).toContain('Monthly registered patients');
    expect(text).toContain('45 All patients');
    expect(text).toContain('45 This month');

    let rows = await tableRows();
    expect(rows).toHaveLength(20);
    expect(rows[0]).toContain(byName[0]);
    expect(rows[19]).toContain(byName[19]);

    await choosePage(3);
    await waitForPaging('41 - 45 / 45');
    rows = await tableRows();
    expect(rows).toHaveLength(5);
    expect(rows[4]).toContain(byName[44]);
    // A valid number is shown in the international form; the age in years.
    const last = patients.find((p) => p.name === byName[44]);
    expect(rows[4]).toContain(`+964 770 123 40${last.name.slice(-2)}`);
    expect(rows[4]).toMatch(/\d+ year/i);
    expect(rows[4]).toContain(last.address);
  });

  it('asks for the list once the typing has rested, from the first page, by name or phone', async () => {
    // From the last page: the search starts at page 1.
    await search('');
    await choosePage(3);
    await waitForPaging('41 - 45 / 45');
    await settle();

    await recordCalls();
    await search('Saleh');
    await waitForPaging('1 - 15 / 15');
    await settle();
    expect(await recordedCalls('patients_list')).toEqual([{ search: 'Saleh', sortBy: 'name ASC', page: 1 }]);
    expect((await tableRows()).every((r) => r.includes('Saleh'))).toBe(true);

    // The clear button gives the empty text, which settles like any other.
    await $('button[aria-label="clear"]').click();
    await waitForPaging('1 - 20 / 45');
    await settle();

    // Two letters typed and erased before the typing rests ask for nothing.
    await recordCalls();
    await typeInSearch(['x', 'xy', 'x', '']);
    await settle();
    expect(await recordedCalls('patients_list')).toEqual([]);

    // Part of a phone number, then a whole one.
    await search('0770123403');
    await waitForPaging('1 - 10 / 10');
    await search('07701234037');
    await waitForPaging('1 - 1 / 1');
    expect((await tableRows())[0]).toContain(patients[36].name);

    await search('no such patient');
    await browser.waitUntil(async () => (await tableRows()).length === 0, {
      timeout: 5000,
      timeoutMsg: 'the rows of the earlier search stayed',
    });
    expect(await pageText()).toContain('No records');
  });

  it('deletes a patient only after a confirmation; the list follows', async () => {
    await search('');
    await choosePage(1);
    await waitForPaging('1 - 20 / 45');
    await settle();
    // The second row: the first is the patient of the chat case.
    const name = byName[1];
    const { id } = patients.find((p) => p.name === name);

    await recordCalls();
    await (await row(name)).$('button[aria-label="Delete"]').click();
    await waitForDialog();
    await (await button('Cancel')).click();
    await browser.waitUntil(async () => !(await pageText()).includes('Are you sure?'), {
      timeout: 5000,
      timeoutMsg: `the dialog stayed: ${await pageText()}`,
    });
    await settle();
    expect(await recordedCalls('patients_delete')).toEqual([]);
    expect(await (await row(name)).isExisting()).toBe(true);
    expect(await pagingTextNow()).toBe('1 - 20 / 45');

    await (await row(name)).$('button[aria-label="Delete"]').click();
    await waitForDialog();
    await (await button('Confirm')).click();
    await waitForText('Patient deleted successfully');
    await waitForPaging('1 - 20 / 44');
    expect(await recordedCalls('patients_delete')).toEqual([{ id }]);
    expect(await (await row(name)).isExisting()).toBe(false);
    expect((await tableRows())[1]).toContain(byName[2]);

    // The counters are the back end's, which still counts the deleted patient.
    const { allPatients } = await call('patients_statistics');
    expect(await pageText()).toContain(`${allPatients} All patients`);
  });

  it('hands the chat address with the number as typed, encoded, to the shell', async () => {
    const failedOpens = appLogCount('shell open failed');
    const withPhone = patients[0];
    const withoutPhone = patients[1];

    await search('Zaid');
    await waitForPaging('1 - 20 / 44');
    await search(withoutPhone.name);
    await waitForPaging('1 - 1 / 1');
    // No number: an empty cell and no chat button.
    const cells = await (await row(withoutPhone.name)).$$('td');
    expect(await cells[3].getText()).toBe('');

    // A phone number matches by its beginning, as stored.
    await search('+964 770 5');
    await waitForPaging('1 - 1 / 1');
    await recordCalls();
    await (await row(withPhone.name)).$(`//button[normalize-space(.)="${chatPhone}"]`).click();
    await browser.waitUntil(async () => (await recordedCalls('shell:open')).length === 1, {
      timeout: 5000,
      timeoutMsg: 'the chat button did not call the shell',
    });
    const [{ path: address }] = await recordedCalls('shell:open');
    expect(address).toMatch(/^https:\/\/[^/?#]+\//);
    expect(address.endsWith('%2B964%20770%20555%200123')).toBe(true);
    // The host took it and found no handler on the test machine: nothing was started.
    await browser.waitUntil(() => appLogCount('shell open failed') > failedOpens, {
      timeout: 5000,
      timeoutMsg: 'the address did not reach the shell',
    });
    expect(await browser.execute(() => location.pathname)).toBe('/patients');
  });

  it('cuts a long name at its end, whichever way it is written', async () => {
    const arabic = { ...patients[2], id: randomUUID(), name: 'عبد الرحمن محمد عبد الله الحسيني البغدادي', phoneNumber: '' };
    await call('patients_create', { data: arabic });
    const size = await browser.getWindowSize();
    try {
      await browser.setWindowSize(800, 700);
      await search('عبد الرحمن');
      await waitForPaging('1 - 1 / 1');
      await waitForText(arabic.name.slice(0, 3));
      // The name's first letter is in view inside its button and the rest is cut off.
      const shown = await browser.execute((name) => {
        const label = [...document.querySelectorAll('tbody a .mantine-Button-label')].find((l) => l.textContent === name);
        if (!label) return 'no button';
        const text = label.firstChild;
        const range = document.createRange();
        range.setStart(text, 0);
        range.setEnd(text, 1);
        const first = range.getBoundingClientRect();
        const box = label.getBoundingClientRect();
        return {
          cut: label.scrollWidth > label.clientWidth,
          firstInView: first.left >= box.left - 0.5 && first.right <= box.right + 0.5,
        };
      }, arabic.name);
      expect(shown).toEqual({ cut: true, firstInView: true });
    } finally {
      await browser.setWindowSize(size.width, size.height);
      await call('patients_delete', { id: arabic.id });
    }
  });
});

// One patient's page: the information panel, what was not given shown grayed as "Not
// specified", the history of visits with the results entered, and going from one patient's page
// straight to another's.
describe('the patient page', () => {
  const sugar = {
    id: randomUUID(),
    name: 'Page Glucose',
    price: 3000,
    parameters: [
      { id: randomUUID(), fieldType: 'Numeric', name: 'Fasting sugar', unit: 'mg/dL', normal: { min: 70, max: 110 }, choices: [] },
      { id: randomUUID(), fieldType: 'Choices', name: 'Colour', unit: '', normal: { min: 0, max: 0 }, choices: ['Clear', 'Turbid'] },
    ],
  };
  const bare = { id: randomUUID(), name: 'Page Consultation', price: 1000, parameters: [] };
  // Everything that can be left out, left out.
  const unstated = {
    id: randomUUID(),
    name: 'Page Nadia Unstated',
    gender: 'Female',
    birthDate: '1990-03-01T00:00:00+00:00',
    address: '',
    phoneNumber: '',
    maritalStatus: 'NotSpecified',
    job: '',
    bloodType: 'NotSpecified',
    isSmoker: 'NotSpecified',
    isAlcoholic: 'NotSpecified',
  };
  const stated = {
    id: randomUUID(),
    name: 'Page Omar Stated',
    gender: 'Male',
    birthDate: '1980-07-20T00:00:00+00:00',
    address: 'Street 9, Karrada',
    phoneNumber: '07701112233',
    maritalStatus: 'Married',
    job: 'Engineer',
    bloodType: 'O+',
    isSmoker: 'Yes',
    isAlcoholic: 'No',
  };
  const visitsOf = { [unstated.id]: [randomUUID(), randomUUID()], [stated.id]: [randomUUID()] };

  // Stores a value for each parameter of the visit's test named `test`, by parameter name.
  async function enterResults(visitId, test, values) {
    const visit = await call('visits_retrieve', { id: visitId });
    for (const parameter of visit.tests.find((t) => t.name === test).parameters) {
      await call('visits_set_parameter_value', { visitTestParameterId: parameter.id, value: values[parameter.name] });
    }
  }

  // The panel's lines: label, value, and whether the value has the grayed not-specified look.
  function panelLines() {
    return browser.execute(() => {
      const probe = document.createElement('span');
      probe.style.color = 'var(--mantine-color-gray-6)';
      document.body.append(probe);
      const gray = getComputedStyle(probe).color;
      probe.remove();
      const panel = document.querySelector('[data-patient-info]');
      if (!panel) return null;
      return [...panel.querySelectorAll('.mantine-Stack-root > div')].map((line) => {
        const [label, value] = line.children;
        return [label.textContent, value.textContent, getComputedStyle(value).color === gray];
      });
    });
  }

  async function openPatientPage(patient) {
    await go(`/patients/${patient.id}`);
    await browser.waitUntil(async () => (await panelLines())?.[0]?.[1] === patient.name, {
      timeout: 10_000,
      timeoutMsg: `the panel did not show ${patient.name}`,
    });
  }

  // The visit items shown, in order.
  const shownVisits = () =>
    browser.execute(() => [...document.querySelectorAll('[data-screen="patient"] [data-visit]')].map((item) => item.getAttribute('data-visit')));

  before(async () => {
    await signInUnlessIn();
    await call('tests_create', { data: sugar });
    await call('tests_create', { data: bare });
    for (const patient of [unstated, stated]) {
      await call('patients_create', { data: patient });
      for (const id of visitsOf[patient.id]) {
        await call('visits_create', { id, patientId: patient.id, requestedBy: '', requestedTests: [] });
      }
    }
    // The first visit of each patient holds the tests with results; the unstated patient's
    // second visit has no test.
    const [first] = visitsOf[unstated.id];
    await call('visits_add_test', { visitId: first, testId: sugar.id });
    await call('visits_add_test', { visitId: first, testId: bare.id });
    await enterResults(first, sugar.name, { 'Fasting sugar': '0.50', Colour: 'Turbid' });
    const [theirs] = visitsOf[stated.id];
    await call('visits_add_test', { visitId: theirs, testId: sugar.id });
    await enterResults(theirs, sugar.name, { 'Fasting sugar': '187', Colour: 'Clear' });
  });

  it('shows the patient information, with what was not given grayed as "Not specified"', async () => {
    await openPatientPage(unstated);
    expect(await pageText()).toContain('Patient info');
    const lines = await panelLines();
    const age = lines.find(([label]) => label === 'Age');
    expect(age[1]).toMatch(/^\d+ year$/);
    expect(lines.filter(([label]) => label !== 'Age')).toEqual([
      ['Name', unstated.name, false],
      ['Phone number', '', true],
      ['Marital status', 'Not specified', true],
      ['Gender', 'Female', false],
      ['Job', '', true],
      ['Address', '', true],
      ['Smoker', 'Not specified', true],
      ['Alcoholic', 'Not specified', true],
      ['Blood type', 'Not specified', true],
    ]);
    expect(lines.map(([label]) => label)[1]).toBe('Age');
    expect(age[2]).toBe(false);

    await openPatientPage(stated);
    expect((await panelLines()).filter(([label]) => label !== 'Age')).toEqual([
      ['Name', stated.name, false],
      ['Phone number', stated.phoneNumber, false],
      ['Marital status', 'Married', false],
      ['Gender', 'Male', false],
      ['Job', 'Engineer', false],
      ['Address', stated.address, false],
      ['Smoker', 'Yes', false],
      ['Alcoholic', 'No', false],
      ['Blood type', 'O+', false],
    ]);
  });

  it('lists the visits oldest first, each opening on its tests and the results entered', async () => {
    await openPatientPage(unstated);
    await browser.waitUntil(async () => (await shownVisits()).length === 2, { timeout: 10_000, timeoutMsg: 'the history did not show' });
    const stored = (await call('visits_patients_visits', { patientId: unstated.id })).map((v) => v.id);
    expect(await shownVisits()).toEqual(stored);
    const [first, second] = visitsOf[unstated.id];

    // The header: the visit's day in the page's local time and its number of tests.
    const headers = await browser.execute(() =>
      [...document.querySelectorAll('[data-screen="patient"] [data-visit] .mantine-Accordion-control')].map((c) => c.innerText.replace(/\s+/g, ' ').trim()),
    );
    const today = await browser.execute(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    const byId = Object.fromEntries(stored.map((id, i) => [id, headers[i]]));
    expect(byId[first].toUpperCase()).toBe(`${today} • 2 TESTS`);
    expect(byId[second].toUpperCase()).toBe(`${today} • 0 TESTS`);

    // All items start closed: no results are drawn.
    expect(await browser.execute(() => document.querySelectorAll('[data-screen="patient"] table').length)).toBe(0);

    await $(`[data-visit="${first}"] .mantine-Accordion-control`).click();
    let tables;
    await browser.waitUntil(
      async () => {
        tables = await browser.execute((id) => {
          const item = document.querySelector(`[data-visit="${id}"]`);
          return [...item.querySelectorAll('h5')].map((heading) => {
            const rows = [...heading.closest('.mantine-Group-root').nextElementSibling.querySelectorAll('tbody tr')];
            return [heading.textContent, rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent))];
          });
        }, first);
        return tables.length === 2;
      },
      { timeout: 5000, timeoutMsg: 'the visit did not open' },
    );
    expect(tables).toEqual([
      [
        sugar.name,
        [
          ['Fasting sugar', '0.50', 'mg/dL'],
          ['Colour', 'Turbid', ''],
        ],
      ],
      [bare.name, [['No records']]],
    ]);
    expect(await $(`[data-visit="${first}"]`).$('.//button[normalize-space(.)="Print"]').isDisplayed()).toBe(true);

    // Opening the other closes the first; a visit without tests holds only its print button.
    // The first item's panel pushes the second's header down while it opens: a click is aimed at
    // where the header stands, so it waits until the header has stopped moving.
    const secondControl = `[data-visit="${second}"] .mantine-Accordion-control`;
    let lastTop = null;
    await browser.waitUntil(
      async () => {
        const top = await browser.execute((selector) => document.querySelector(selector).getBoundingClientRect().top, secondControl);
        const still = top === lastTop;
        lastTop = top;
        return still;
      },
      { timeout: 5000, interval: 250, timeoutMsg: "the second visit's header kept moving" },
    );
    await $(secondControl).click();
    await browser.waitUntil(
      () => browser.execute((id) => document.querySelector(`[data-visit="${id}"] table`) === null, first),
      { timeout: 5000, timeoutMsg: 'the first visit stayed open' },
    );
    await $(`[data-visit="${second}"]`).$('.//button[normalize-space(.)="Print"]').waitForDisplayed({ timeout: 5000 });
    expect(await browser.execute((id) => document.querySelectorAll(`[data-visit="${id}"] table`).length, second)).toBe(0);
  });

  it("going from one patient's page to another's shows only the second patient", async () => {
    // A new document: nothing of the second patient is cached yet.
    await browser.execute((id) => window.location.assign(`/patients/${id}`), unstated.id);
    await waitForScreen('app', { pathname: `/patients/${unstated.id}` });
    await openPatientPage(unstated);
    await browser.waitUntil(async () => (await shownVisits()).length === 2, { timeout: 10_000, timeoutMsg: 'the history did not show' });
    // Watches every drawing at the second patient's address for anything of the first.
    await browser.execute((path, name, ids) => {
      window.__e2eStale = [];
      const look = () => {
        if (location.pathname !== path) return;
        const screen = document.querySelector('[data-screen="patient"]');
        const panel = document.querySelector('[data-patient-info]');
        if (panel && panel.textContent.includes(name)) window.__e2eStale.push('panel');
        if (screen && ids.some((id) => screen.querySelector(`[data-visit="${id}"]`))) window.__e2eStale.push('visits');
      };
      window.__e2eWatch = new MutationObserver(look);
      window.__e2eWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
    }, `/patients/${stated.id}`, unstated.name, visitsOf[unstated.id]);

    await openPatientPage(stated);
    await browser.waitUntil(async () => (await shownVisits()).length === 1, { timeout: 10_000, timeoutMsg: 'the history did not show' });
    expect(await shownVisits()).toEqual(visitsOf[stated.id]);
    const stale = await browser.execute(() => {
      window.__e2eWatch.disconnect();
      return window.__e2eStale;
    });
    expect(stale).toEqual([]);
    await $(`[data-visit="${visitsOf[stated.id][0]}"] .mantine-Accordion-control`).click();
    await waitForText('187');
    expect(await pageText()).not.toContain('Turbid');
  });
});

async function pagingTextNow() {
  return browser.execute(() => document.querySelector('.mantine-datatable-pagination-text')?.textContent.trim() ?? '');
}
