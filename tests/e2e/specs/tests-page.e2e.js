// The test catalogue on the real application: a test with numeric and choice parameters
// created, found, changed and deleted through the screens; the saves the form refuses or the
// back end skips.
import { $, $$, browser, expect } from '@wdio/globals';

import { call, pageText, signIn, waitForScreen, waitForText } from '../support/app.js';
import { openFromNavigation, typeInto } from '../support/screens.js';

const pathname = () => browser.execute(() => location.pathname);

async function waitForPath(expected) {
  await browser.waitUntil(async () => (await pathname()) === expected, {
    timeout: 5_000,
    timeoutMsg: `expected to be at ${expected}`,
  });
}

const lines = () => $$('[data-testid="parameter-lines"] tbody tr');
const lastLine = async () => (await lines()).at(-1);

async function typeLine(line, { name, unit, min, max }) {
  await typeInto(await line.$('input[placeholder="Name"]'), name);
  await typeInto(await line.$('input[placeholder="Unit"]'), unit);
  await typeInto(await line.$('input[placeholder="Min"]'), min);
  await typeInto(await line.$('input[placeholder="Max"]'), max);
}

// Waits for a notification that says `text` and closes every notification.
async function expectNotification(text) {
  await waitForText(text);
  await browser.execute(() => document.querySelectorAll('.mantine-Notification-root button').forEach((b) => b.click()));
}

// Waits until the confirmation dialog and its overlay are gone.
async function waitForNoDialog() {
  await browser.waitUntil(
    async () => browser.execute(() => !document.querySelector('[role="dialog"], .mantine-Modal-overlay')),
    { timeout: 15_000, timeoutMsg: 'the dialog did not close' },
  );
}

async function tableNames() {
  return browser.execute(() =>
    [...document.querySelectorAll('table tbody tr')].map((row) => row.querySelector('td')?.innerText.trim()),
  );
}

async function openAddForm() {
  await $('a[href="/tests/add"]').click();
  await waitForPath('/tests/add');
  await $('input[name="name"]').waitForExist();
}

const storedTest = async (name) => (await call('tests_list_all')).find((t) => t.name === name);

// Stores a test through the command channel, with one numeric parameter.
async function createTest(name, price, parameter) {
  const id = crypto.randomUUID();
  await call('tests_create', {
    data: {
      id,
      name,
      price,
      parameters: [{ id: crypto.randomUUID(), fieldType: 'Numeric', name: parameter, unit: '', normal: { min: 0, max: 1 }, choices: [] }],
    },
  });
  return id;
}

describe('the tests page and the test form', () => {
  before(async () => {
    await waitForScreen();
    await signIn();
  });

  beforeEach(async () => {
    if ((await pathname()) !== '/tests') await openFromNavigation('Tests', '/tests');
  });

  it('creates a test with two numeric and one choice parameter, finds, edits and deletes it', async () => {
    await waitForText('Statistics will appear once you have data about it');
    await openAddForm();
    await typeInto($('input[name="name"]'), 'Blood panel');
    await typeInto($('input[name="price"]'), '15000');

    // The first line committed with its add button, the second by tabbing from its Max field.
    await typeLine(await lastLine(), { name: 'Hemoglobin', unit: 'g/dL', min: '12', max: '16.5' });
    await (await lastLine()).$('button[aria-label="add"]').click();
    await browser.waitUntil(async () => (await lines()).length === 2);
    await typeLine(await lastLine(), { name: 'WBC', unit: '10^3/uL', min: '4', max: '11' });
    await browser.keys('Tab');
    await browser.waitUntil(async () => (await lines()).length === 3, { timeoutMsg: 'Tab did not commit the line' });
    // The new line's name field has the focus.
    expect(await browser.execute(() => document.activeElement.getAttribute('placeholder'))).toBe('Name');

    // The third line becomes a choice line.
    const third = await lastLine();
    await third.$('button[aria-label="Numeric"]').click();
    await (await lastLine()).$('button[aria-label="Choices"]').waitForExist();
    await typeInto(await (await lastLine()).$('input[placeholder="Name"]'), 'Color');
    const tags = await (await lastLine()).$$('input:not([type="hidden"])').then((inputs) => inputs.at(-1));
    await tags.click();
    // A text becomes a choice on Enter or a comma; a choice already there is not added again.
    await tags.addValue('Yellow');
    await browser.keys('Enter');
    await tags.addValue('Red,');
    await tags.addValue('Yellow');
    await browser.keys('Enter');

    await $('button[type="submit"]').click();
    await expectNotification('Test saved successfully');
    await waitForPath('/tests');

    const created = await storedTest('Blood panel');
    expect(created.price).toBe(15000);
    const stored = await call('tests_retrieve', { id: created.id });
    expect(stored.parameters.map(({ fieldType, name, unit, normal, choices }) => ({ fieldType, name, unit, normal, choices }))).toEqual([
      { fieldType: 'Numeric', name: 'Hemoglobin', unit: 'g/dL', normal: { min: 12, max: 16.5 }, choices: [] },
      { fieldType: 'Numeric', name: 'WBC', unit: '10^3/uL', normal: { min: 4, max: 11 }, choices: [] },
      { fieldType: 'Choices', name: 'Color', unit: '', normal: { min: 0, max: 0 }, choices: ['Yellow', 'Red'] },
    ]);

    // Found by a part of its name, the other tests left out.
    await createTest('Urine', 5000, 'pH');
    await browser.refresh();
    await browser.waitUntil(async () => (await tableNames()).length === 2, { timeoutMsg: 'the list did not show both tests' });
    // Unused tests still fill the most-common legend, with the count 0.
    await waitForText('Most common tests');
    // (innerText: the driver's visible text leaves out the names cut with an ellipsis.)
    const legend = await browser.execute(() => document.querySelector('[data-testid="most-common-legend"]').innerText);
    expect(legend.replace(/\s+/g, ' ')).toMatch(/Blood panel 0 Urine 0|Urine 0 Blood panel 0/);
    await typeInto($('input[placeholder="Search tests"]'), 'panel');
    // Typed slowly, a part of the text can be asked for first and narrow the list already:
    // what counts is the list and the paging strip of one answer.
    await browser.waitUntil(
      async () => JSON.stringify(await tableNames()) === '["Blood panel"]' && (await pageText()).includes('1 - 1 / 1'),
      { timeoutMsg: 'the search did not narrow the list to one row of one' },
    );

    // Edited: a new price, the first parameter removed, the form filled with what is stored.
    await $('table tbody tr td').click();
    await waitForPath(`/tests/edit/${created.id}`);
    await $('input[name="name"]').waitForExist();
    expect(await $('input[name="name"]').getValue()).toBe('Blood panel');
    expect(await $('input[name="price"]').getValue()).toBe('15,000');
    expect((await lines()).length).toBe(4);
    await typeInto($('input[name="price"]'), '20000');
    await (await lines())[0].$('button[aria-label="remove"]').click();
    await browser.waitUntil(async () => (await lines()).length === 3);
    await $('button[type="submit"]').click();
    await expectNotification('Test saved successfully');
    await waitForPath('/tests');
    const edited = await call('tests_retrieve', { id: created.id });
    expect(edited.price).toBe(20000);
    expect(edited.parameters.map((p) => p.name)).toEqual(['WBC', 'Color']);
    expect(edited.parameters.some((p) => stored.parameters.some((s) => s.id === p.id))).toBe(false);

    // Deleted after the confirmation, which says that its past results go with it.
    await typeInto($('input[placeholder="Search tests"]'), 'panel');
    await browser.waitUntil(async () => JSON.stringify(await tableNames()) === '["Blood panel"]');
    await $('table tbody tr td').click();
    await waitForPath(`/tests/edit/${created.id}`);
    await $('button[aria-label="delete"]').waitForClickable();
    await $('button[aria-label="delete"]').click();
    await waitForText('The test is deleted together with its results in past visits.');
    // Cancelling keeps it.
    await $('button=Cancel').waitForClickable();
    await $('button=Cancel').click();
    await waitForNoDialog();
    expect(await storedTest('Blood panel')).toBeDefined();
    await $('button[aria-label="delete"]').click();
    await $('button=Confirm').waitForClickable();
    await $('button=Confirm').click();
    await expectNotification('Test deleted successfully');
    await waitForPath('/tests');
    expect(await storedTest('Blood panel')).toBeUndefined();
    expect(await storedTest('Urine')).toBeDefined();
  });

  it('keeps a line with a long choice inside the form, its name field readable, in both languages', async () => {
    const choice =
      'Positive for Gram-negative rods in moderate numbers with occasional pus cells and epithelial cells, ' +
      'sensitive to ciprofloxacin and gentamicin, resistant to ampicillin; culture to be repeated';
    const id = crypto.randomUUID();
    await call('tests_create', {
      data: {
        id,
        name: 'Urine culture',
        price: 15000,
        parameters: [
          { id: crypto.randomUUID(), fieldType: 'Choices', name: 'Culture Result', unit: '', normal: { min: 0, max: 0 }, choices: [choice, 'No growth'] },
          { id: crypto.randomUUID(), fieldType: 'Numeric', name: 'Colony Count', unit: 'CFU/mL', normal: { min: 0, max: 100000 }, choices: [] },
        ],
      },
    });
    const size = await browser.getWindowSize();
    try {
      await browser.setWindowSize(800, 600);
      for (const locale of ['en', 'ar']) {
        await call('set_locale', { locale });
        await browser.refresh();
        await waitForScreen();
        await browser.execute((path) => {
          window.history.pushState({ usr: null, key: 'long-choice' }, '', path);
          window.dispatchEvent(new PopStateEvent('popstate', { state: window.history.state }));
        }, `/tests/edit/${id}`);
        await browser.waitUntil(async () => (await lines()).length === 3, { timeoutMsg: 'the lines did not show' });
        // Every field and button of the lines lies inside the form, and each name field is wide
        // enough to read its name; the long choice shows whole, wrapped.
        const layout = await browser.execute(() => {
          const table = document.querySelector('[data-testid="parameter-lines"]');
          const form = table.closest('form').getBoundingClientRect();
          const out = [];
          for (const part of table.querySelectorAll('input, button')) {
            const r = part.getBoundingClientRect();
            if (r.width === 0 && r.height === 0) continue;
            if (r.left < form.left - 0.5 || r.right > form.right + 0.5) out.push(part.outerHTML.slice(0, 60));
          }
          const names = [...table.querySelectorAll('tbody tr')].map((row) => row.querySelectorAll('input')[0].getBoundingClientRect().width);
          return { outside: out, names, text: table.innerText };
        });
        expect(layout.outside).toEqual([]);
        for (const width of layout.names) expect(width).toBeGreaterThan(100);
        expect(layout.text.replace(/\s+/g, ' ')).toContain(choice);
      }
    } finally {
      await call('set_locale', { locale: 'en' });
      await browser.setWindowSize(size.width, size.height);
      await browser.refresh();
      await waitForScreen();
    }
  });

  it('reports a name another test holds and keeps what was typed', async () => {
    const cbc = await createTest('CBC', 5000, 'WBC');
    const before = (await call('tests_list_all')).length;
    await openAddForm();
    await typeInto($('input[name="name"]'), 'CBC');
    await typeInto($('input[name="price"]'), '7000');
    await typeLine(await lastLine(), { name: 'Protein', unit: 'mg/dL', min: '0', max: '8' });
    await $('button[type="submit"]').click();

    await expectNotification('Another test has this name already; the test was not saved');
    expect(await pathname()).toBe('/tests/add');
    expect(await $('input[name="name"]').getValue()).toBe('CBC');
    expect(await $('input[name="price"]').getValue()).toBe('7,000');
    expect(await (await lastLine()).$('input[placeholder="Name"]').getValue()).toBe('Protein');
    const stored = await call('tests_retrieve', { id: cbc });
    expect(stored.price).toBe(5000);
    expect(stored.parameters.map((p) => p.name)).toEqual(['WBC']);
    expect((await call('tests_list_all')).length).toBe(before);
  });

  it('refuses a test without a parameter and sends nothing', async () => {
    await openAddForm();
    await typeInto($('input[name="name"]'), 'Empty test');
    // A line with a unit but no name is no parameter.
    await typeInto(await (await lastLine()).$('input[placeholder="Unit"]'), 'mg');
    await $('button[type="submit"]').click();

    await expectNotification('No parameter speceified');
    expect(await pathname()).toBe('/tests/add');
    expect(await $('input[name="name"]').getValue()).toBe('Empty test');
    expect(await storedTest('Empty test')).toBeUndefined();
  });

  it('reports a save the back end refuses for an emptied range field and keeps the form', async () => {
    await openAddForm();
    await typeInto($('input[name="name"]'), 'Ferritin');
    await typeLine(await lastLine(), { name: 'Ferritin', unit: 'ng/mL', min: '30', max: '' });
    await $('button[type="submit"]').click();

    await expectNotification('The test was not saved: check the price and the ranges');
    expect(await pathname()).toBe('/tests/add');
    expect(await (await lastLine()).$('input[placeholder="Unit"]').getValue()).toBe('ng/mL');
    expect(await storedTest('Ferritin')).toBeUndefined();
  });

  it('pages by 20 tests and starts a new search at its first page', async () => {
    const before = (await call('tests_list_all')).length;
    const names = Array.from({ length: 25 }, (_, n) => `Seed ${String(n + 1).padStart(2, '0')}`);
    await call('tests_create_many', {
      data: names.map((name) => ({ id: crypto.randomUUID(), name, price: 1000, parameters: [] })),
    });
    const total = before + names.length;
    await browser.refresh();
    await browser.waitUntil(async () => (await tableNames()).length === 20, { timeoutMsg: 'the first page did not fill' });
    expect(await pageText()).toContain(`1 - 20 / ${total}`);

    // The page buttons lie under the footer's band when the table reaches the window's end.
    await browser.execute((button) => button.click(), await $('button=2'));
    await waitForText(`21 - ${total} / ${total}`);
    await typeInto($('input[placeholder="Search tests"]'), 'Seed 07');
    await browser.waitUntil(
      async () => JSON.stringify(await tableNames()) === '["Seed 07"]' && (await pageText()).includes('1 - 1 / 1'),
      { timeoutMsg: 'the search did not show its match alone on its first page' },
    );
  });
});
