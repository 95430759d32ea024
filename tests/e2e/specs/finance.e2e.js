// The finance page on the real application: the cards and the table of calendar periods show
// the income and the counts of visits and patients stored through the command channel.
//
// The back end stamps a visit with the current time, and the table lists only complete
// periods, so the page's clock is moved on to just after the coming new year: the current
// year is then the newest row of the table, and the yearly card's span still holds the visits.
import { $, $$, browser, expect } from '@wdio/globals';

import { call, signIn, waitForScreen, waitForText } from '../support/app.js';
import { openFromNavigation } from '../support/screens.js';
import { unspecifiedPatientFields } from '../support/records.js';

function patient(name) {
  return {
    id: crypto.randomUUID(),
    name,
    gender: 'Female',
    birthDate: '1990-05-01T00:00:00+00:00',
    ...unspecifiedPatientFields,
  };
}

async function openVisit(patientId, price) {
  const id = crypto.randomUUID();
  await call('visits_create', { id, patientId, requestedBy: '', requestedTests: [] });
  await call('visits_set_price', { id, price });
}

// Moves the page's clock to 30 seconds after the next local new year; it goes on running from
// there. Answers the current year (before the move) and the page's number format of `amount`.
async function moveClockPastNewYear(amount) {
  return browser.execute((amount) => {
    const RealDate = Date;
    const year = new RealDate().getFullYear();
    const shift = new RealDate(year + 1, 0, 1, 0, 0, 30).getTime() - RealDate.now();
    class MovedDate extends RealDate {
      constructor(...args) {
        if (args.length === 0) super(RealDate.now() + shift);
        else super(...args);
      }
      static now() {
        return RealDate.now() + shift;
      }
    }
    window.Date = MovedDate;
    return { year: String(year), amountText: new Intl.NumberFormat().format(amount) };
  }, amount);
}

async function rowCells(period) {
  const row = await $(`[data-period="${period}"]`);
  await row.waitForExist({ timeoutMsg: `no row for ${period}` });
  return row.$$('td').map((cell) => cell.getText());
}

describe('the finance page', () => {
  before(async () => {
    await waitForScreen();
    await signIn();
  });

  it('shows the income, visits and new patients of the stored visits', async () => {
    const first = patient('Layla Hassan');
    const second = patient('Omar Saleh');
    for (const p of [first, second]) await call('patients_create', { data: p });
    await openVisit(first.id, 250000);
    await openVisit(first.id, 1000000);
    await openVisit(second.id, 125000);

    const { year, amountText } = await moveClockPastNewYear(1375000);
    await openFromNavigation('Finance', '/finance');

    // The yearly card: the whole income, and no change, since the year before it had none.
    const yearly = await $('[data-card="years"]');
    await yearly.waitForExist();
    await browser.waitUntil(async () => (await yearly.getText()).includes(amountText), {
      timeoutMsg: `the yearly card did not show ${amountText}`,
    });
    expect((await yearly.getText()).toLowerCase()).toContain('yearly');
    expect(await yearly.getText()).toContain('compared to last year');
    expect(await yearly.$$('[data-change]').length).toBe(0);
    const cards = await $$('[data-card]').map((card) => card.getAttribute('data-card'));
    expect(cards).toEqual(['years', 'months', 'weeks']);
    expect(await $('[data-card="weeks"]').getText()).toContain('compared to last week');

    // The table of years: this year newest, with the visits; the year before it empty.
    await waitForText('All vists');
    const newest = await $$('[data-period]').map((row) => row.getAttribute('data-period'));
    expect(newest[0]).toBe(year);
    expect(newest).toHaveLength(10);
    const [key, income, newPatients, visits] = await rowCells(year);
    expect(key).toBe(year);
    expect(income).toBe(amountText);
    expect(newPatients).toBe('2');
    expect(visits).toBe('3');
    expect((await rowCells(String(Number(year) - 1))).slice(1)).toEqual(['0', '0', '0']);

    // The weeks: the newest row is the last complete week, a Sunday's key.
    await $('label=Weeks').click();
    await browser.waitUntil(async () => {
      const keys = await $$('[data-period]').map((row) => row.getAttribute('data-period'));
      return keys.length === 10 && /^\d{4} [A-Z][a-z]{2} \d{2}$/.test(keys[0]);
    }, { timeoutMsg: 'the weeks did not replace the years' });
  });
});
