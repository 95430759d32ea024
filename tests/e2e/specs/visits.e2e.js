// The register of closed visits on the real application: the picked range of days with its
// income and count, a half-picked range, the search, and the chart of the last seven days.
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import path from 'node:path';

import { $, browser, expect } from '@wdio/globals';

import { call, pageText, resetPlatform, signIn, waitForScreen } from '../support/app.js';
import { recordCalls, recordedCalls } from '../support/calls.js';
import { clickInView, openFromNavigation, tableRows, waitForPaging } from '../support/screens.js';
import { unspecifiedPatientFields } from '../support/records.js';

const months = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const weekdays = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

// A local calendar day `back` days before today: its "YYYY-MM-DD" text and a moment in it.
function localDay(back, hours = 0, minutes = 0, seconds = 0) {
  const now = new Date();
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back, hours, minutes, seconds);
  const pad = (n) => String(n).padStart(2, '0');
  return { day: `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`, at };
}

const stored = (at) => `${at.toISOString().slice(0, 19)}+00:00`;

// A visit's opening moment is the back end's clock at its creation: visits of earlier days are
// moved there in the database file itself.
function setVisitTime(id, at) {
  const database = path.join(process.env.XDG_DATA_HOME, 'io.quorvantis.oru', 'main', 'database', 'database.db');
  const run = spawnSync('sqlite3', ['-cmd', '.timeout 5000', database, `UPDATE visits SET datetime = '${stored(at)}' WHERE id = '${id}';`], {
    encoding: 'utf8',
    timeout: 10_000,
  });
  if (run.status !== 0) throw new Error(`sqlite3 could not move the visit: ${run.stderr || run.error}`);
}

function patient(name, gender) {
  return {
    id: randomUUID(),
    name,
    gender,
    birthDate: '1985-06-01T00:00:00+00:00',
    ...unspecifiedPatientFields,
  };
}

const amal = patient('Visit Amal', 'Female');
const bashir = patient('Visit Bashir', 'Male');
const dana = patient('Visit Dana', 'Female');

const threeDaysAgo = localDay(3).day;
const yesterday = localDay(1).day;
const today = localDay(0).day;

// Closed visits on three days, oldest first, and one open visit today.
const visits = [
  { patient: amal, at: localDay(3, 10).at, price: 10000, tests: [0, 1] },
  { patient: bashir, at: localDay(3, 15, 30).at, price: 2500, tests: [0] },
  { patient: dana, at: localDay(1, 9).at, price: 7000, tests: [1] },
  { patient: bashir, at: localDay(0, 0, 0, 10).at, price: 1500, tests: [0] },
  { patient: dana, at: localDay(0, 0, 0, 20).at, price: 3000, tests: [1] },
  { patient: amal, at: null, price: 500, tests: [], open: true },
].map((visit) => ({ ...visit, id: randomUUID() }));

async function seed() {
  const tests = [
    { id: randomUUID(), name: 'Serum Glucose', price: 3000, parameters: [] },
    { id: randomUUID(), name: 'Complete Blood Count', price: 5000, parameters: [] },
  ];
  for (const data of tests) await call('tests_create', { data });
  for (const p of [amal, bashir, dana]) await call('patients_create', { data: p });
  for (const visit of visits) {
    await call('visits_create', { id: visit.id, patientId: visit.patient.id, requestedBy: '', requestedTests: [] });
    for (const index of visit.tests) await call('visits_add_test', { visitId: visit.id, testId: tests[index].id });
    await call('visits_set_price', { id: visit.id, price: visit.price });
    if (!visit.open) await call('visits_close', { id: visit.id });
    if (visit.at) setVisitTime(visit.id, visit.at);
  }
  return tests.map((t) => t.name);
}

// The calendar's cell of a day ("YYYY-MM-DD"), turning its months until that day's is shown.
async function pickDay(day) {
  const [year, month, date] = day.split('-').map(Number);
  const label = `${date} ${months[month - 1]} ${year}`;
  for (let turn = 0; turn < 3; turn++) {
    const cell = await $(`button[aria-label="${label}"]:not([data-outside])`);
    if (await cell.isExisting()) {
      await clickInView(cell);
      return;
    }
    const [shownMonth, shownYear] = (await $('.mantine-DatePicker-calendarHeaderLevel').getText()).split(' ');
    const later = year * 12 + month > Number(shownYear) * 12 + months.indexOf(shownMonth) + 1;
    await clickInView(await $(`.mantine-DatePicker-calendarHeaderControl[data-direction="${later ? 'next' : 'previous'}"]`));
  }
  throw new Error(`the calendar did not show ${label}`);
}

const formatted = (n) => browser.execute((n) => new Intl.NumberFormat().format(n), n);

async function badges() {
  return browser.execute(() => {
    const text = (label) => document.querySelector(`[aria-label="${label}"]`)?.innerText.trim() ?? null;
    return { income: text('Income'), visits: text('All vists') };
  });
}

// Waits until the badges show the income and count of the picked days.
async function waitForBadges(income, count) {
  const expected = { income: await formatted(income), visits: await formatted(count) };
  let last = {};
  await browser.waitUntil(
    async () => {
      last = await badges();
      return last.income === expected.income && last.visits === expected.visits;
    },
    { timeout: 10_000, timeoutMsg: `the badges did not read ${JSON.stringify(expected)}, last: ${JSON.stringify(last)}` },
  );
}

async function expectRows(names) {
  await waitForPaging(`1 - ${names.length} / ${names.length}`);
  const rows = await tableRows();
  expect(rows.map((row) => row.split(/ \d/)[0])).toEqual(names);
}

describe('the visits page', () => {
  let testNames;

  before(async () => {
    await resetPlatform();
    await waitForScreen('login');
    await signIn();
    testNames = await seed();
    await openFromNavigation('Visits', '/visits');
  });

  it("lists today's closed visits, oldest first; the badges count the open one too", async () => {
    await expectRows(['Visit Bashir', 'Visit Dana']);
    await waitForBadges(1500 + 3000 + 500, 3);
    // Test names are shown in badges, which write them in capitals.
    const [first] = await tableRows();
    expect(first).toContain(await formatted(1500));
    expect(first.toUpperCase()).toContain(testNames[0].toUpperCase());
    expect(first).toMatch(/\d+ year/i);
  });

  it('lists the visits of a picked range; a half-picked one is its first day', async () => {
    await recordCalls();
    await pickDay(threeDaysAgo);
    await expectRows(['Visit Amal', 'Visit Bashir']);
    await waitForBadges(10000 + 2500, 2);
    // While the range has no last day, both bounds sent are those of its first day.
    const dayBounds = { from: stored(localDay(3).at), to: stored(new Date(localDay(2).at.getTime() - 1000)) };
    expect((await recordedCalls('visits_list')).map((args) => args.filter.duration)).toEqual([dayBounds]);
    expect((await recordedCalls('visits_finance_query')).map((args) => args.queries[0].duration)).toEqual([dayBounds]);
    const [first] = await tableRows();
    expect(first).toContain(await formatted(10000));
    expect(first.toUpperCase()).toContain(testNames[0].toUpperCase());
    expect(first.toUpperCase()).toContain(testNames[1].toUpperCase());

    await pickDay(today);
    await expectRows(['Visit Amal', 'Visit Bashir', 'Visit Dana', 'Visit Bashir', 'Visit Dana']);
    await waitForBadges(10000 + 2500 + 7000 + 1500 + 3000 + 500, 6);

    // The search narrows the list by the patient's name; the badges stay those of the days.
    await $('input[placeholder="Search patients"]').setValue('amal');
    await expectRows(['Visit Amal']);
    await waitForBadges(24500, 6);
    await $('button[aria-label="clear"]').click();
    await waitForPaging('1 - 5 / 5');

    // The same day twice: that day alone.
    await pickDay(yesterday);
    await expectRows(['Visit Dana']);
    await waitForBadges(7000, 1);
    await pickDay(yesterday);
    await expectRows(['Visit Dana']);
    await waitForBadges(7000, 1);
  });

  it('draws the seven days before today', async () => {
    // The back end's seven UTC days, each captioned by its weekday on the local clock.
    const now = new Date();
    const expected = [7, 6, 5, 4, 3, 2, 1].map(
      (back) => weekdays[new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() - back)).getDay()],
    );
    expect(await pageText()).toContain('Last week visits');
    const captions = () =>
      browser.execute(() =>
        [...document.querySelectorAll('.recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value')].map((tick) =>
          tick.textContent.trim(),
        ),
      );
    await browser.waitUntil(async () => (await captions()).length === 7, {
      timeout: 10_000,
      timeoutMsg: 'the chart did not show seven days',
    });
    expect(await captions()).toEqual(expected);
  });
});
