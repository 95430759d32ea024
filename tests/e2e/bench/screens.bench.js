// The screens at scale: the real application on a benchmark data set (bench/screens sets it up
// and runs this file through scripts/e2e), each screen timed from the user's action to its data
// drawn, then the memory of the whole process tree after every screen, beside a bare WebKitGTK
// window's.
//
// The times are taken inside the page: performance.now() just before the action, then, once
// the screen's data is in the document (watched by a MutationObserver), the next frame's paint
// (a requestAnimationFrame, then a task after it). No WebDriver round trip is in a figure. Each
// repetition starts from a fresh document (the query cache empty), on the help screen, as a
// cold visit. Printing is timed on the wall clock: from the click in the page to the PDF file
// written by the print window (DESKTOP_PRINT_TO_PDF).
//
// Set by bench/screens:
//   ORU_BENCH_RUNS      repetitions of each measure (median)
//   ORU_BENCH_ROWS      where the table's rows go (JSON); absent: only printed
//   ORU_BENCH_PATIENT   the patient with the long history (topped up to 50 visits here)
//   ORU_BENCH_BARE      the bare window's executable (for the memory's yardstick)
// The figures are judged in the benchmark table, never here: this file fails only when a
// measure could not be taken.
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { browser, expect } from '@wdio/globals';

import { call, resetPlatform, signIn, waitForScreen, windowsTitled } from '../support/app.js';
import { unspecifiedPatientFields } from '../support/records.js';

const runs = Math.max(1, Number(process.env.ORU_BENCH_RUNS ?? 5));
const historyLength = 50;
const visitTests = 10;
const visitResults = 40;
const screenBudget = 0.1; // seconds
const storedBudget = 0.05;
const memoryBudget = 1.3; // × the bare window's PSS
const measureTimeoutMs = 60_000;

const rows = [];
const measured = {};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function log(text) {
  console.log(`screens: ${text}`);
}

// --- in the page ---------------------------------------------------------------------------------

// Puts the timing helper into the current document: window.__bench.time(kind, arg) performs the
// action of `kind` and answers {ms, calls} once its data is drawn (calls: the host calls made
// meanwhile, with their times, to see where the time goes).
async function installHelper() {
  await browser.execute(() => {
    if (window.__bench) return;
    const calls = new Map(); // id → {name, start, end}
    let watch = null; // the running measure's check
    let pending = 0;
    let lastActivity = performance.now();
    document.addEventListener('__desktop_call', (event) => {
      const d = event.detail;
      if (d && typeof d.id === 'number') calls.set(d.id, { name: d.name, start: performance.now(), end: null });
      pending += 1;
      lastActivity = performance.now();
    });
    document.addEventListener('__desktop_reply', (event) => {
      const d = event.detail;
      const call = d && calls.get(d.id);
      if (call) call.end = performance.now();
      pending = Math.max(0, pending - 1);
      lastActivity = performance.now();
      if (watch) queueMicrotask(watch);
    });

    const go = (path) => {
      window.history.pushState({ usr: null, key: Math.random().toString(36).slice(2, 10) }, '', path);
      window.dispatchEvent(new PopStateEvent('popstate', { state: window.history.state }));
    };
    const all = (selector) => [...document.querySelectorAll(selector)];
    const tableRows = (screen) => all(`[data-screen="${screen}"] .mantine-datatable tbody tr.mantine-datatable-row`);
    const pagingText = (screen) => document.querySelector(`[data-screen="${screen}"] .mantine-datatable-pagination-text`)?.textContent.trim() ?? '';
    const firstPeriod = () => document.querySelector('[data-screen="finance"] tr[data-period]')?.getAttribute('data-period') ?? '';
    const setValue = (input, text) => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setter.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const chip = (label) => all('label').find((l) => l.textContent.trim() === label && l.htmlFor);
    const paletteInput = () => document.querySelector('.mantine-Spotlight-search');
    const resultInput = (index) => all('[data-screen="visit"] tr[data-parameter] input:not([readonly])')[index];

    // Each kind: `act` does what the user does; `drawn` tells when the screen shows its data.
    const kinds = {
      go: {
        act: (arg) => go(arg.path),
        drawn: (arg) => {
          switch (arg.screen) {
            case 'home': {
              const home = document.querySelector('[data-screen="home"]');
              return home !== null && (home.hasAttribute('data-empty') || home.querySelector('.mantine-SimpleGrid-root > *') !== null);
            }
            case 'patients':
            case 'tests':
              return tableRows(arg.screen).length > 0;
            case 'patient':
              return all('[data-screen="patient"] [data-visit]').length >= arg.count && document.querySelector('.mantine-AppShell-aside, aside') !== null;
            case 'visit':
              return all('[data-screen="visit"] tr[data-parameter]').length >= arg.count;
            case 'test-edit':
              return all('[data-screen="test-edit"] form input').length >= arg.count;
            case 'finance':
              return all('[data-screen="finance"] [data-card]').length >= 3 && firstPeriod() !== '';
            case 'settings':
              // The general tab, the one shown: the other tabs' panels are drawn when chosen.
              return document.querySelector('[data-screen="settings"] [data-language-select]') !== null;
            default:
              throw new Error(`no screen ${arg.screen}`);
          }
        },
      },
      // A unit of the finance page chosen; its periods replace the ones shown.
      unit: {
        prepare: () => firstPeriod(),
        act: (arg) => chip(arg.label).click(),
        drawn: (arg, before) => firstPeriod() !== '' && firstPeriod() !== before,
      },
      // The last day of a range clicked in the visits page's calendar.
      day: {
        prepare: () => pagingText('visits'),
        act: () => document.querySelector('[data-bench-day]').click(),
        drawn: (arg, before) => pagingText('visits') !== before && tableRows('visits').length > 0,
      },
      // A name typed into the open palette (all at once: the time runs from the last key).
      palette: {
        act: (arg) => setValue(paletteInput(), arg.text),
        drawn: (arg) =>
          all('[data-patient-id]').some((entry) => entry.textContent.toLowerCase().includes(arg.text.toLowerCase())),
      },
      // A result typed into its field, then the field left: until the host has stored it.
      result: {
        prepare: async (arg) => {
          const input = resultInput(arg.index);
          input.focus();
          setValue(input, arg.value);
          await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
          return performance.now();
        },
        act: (arg) => resultInput(arg.index).blur(),
        drawn: (arg, before) =>
          [...calls.values()].some((c) => c.name === 'visits_set_parameter_value' && c.start >= before && c.end !== null),
        painted: false,
      },
    };

    window.__bench = {
      go,
      // No host call made or answered for `ms`, none awaited (start-up's own calls over).
      quiet: (ms) => pending === 0 && performance.now() - lastActivity >= ms,
      async time(kind, arg) {
        const spec = kinds[kind];
        const before = spec.prepare ? await spec.prepare(arg) : undefined;
        calls.clear();
        return new Promise((resolve) => {
          let done = false;
          let observer = null;
          const finish = (result) => {
            done = true;
            watch = null;
            if (observer) observer.disconnect();
            const made = [...calls.values()].map((c) => ({
              name: c.name,
              at: Math.round(c.start - t0),
              ms: c.end === null ? null : Math.round(c.end - c.start),
            }));
            resolve({ ...result, calls: made });
          };
          const check = () => {
            if (done) return;
            let ready = false;
            try {
              ready = spec.drawn(arg, before);
            } catch (error) {
              finish({ ms: null, failure: String(error) });
              return;
            }
            if (!ready) return;
            done = true;
            if (spec.painted === false) {
              finish({ ms: performance.now() - t0 });
              return;
            }
            // The next frame's paint: its callbacks run before it, a task queued there after it.
            requestAnimationFrame(() => setTimeout(() => finish({ ms: performance.now() - t0 }), 0));
          };
          const t0 = performance.now();
          try {
            spec.act(arg, before);
          } catch (error) {
            finish({ ms: null, failure: String(error) });
            return;
          }
          observer = new MutationObserver(check);
          observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
          watch = check;
          check();
          setTimeout(() => {
            if (!done) {
              const shown = document.querySelector('[data-screen]');
              const text = shown ? shown.innerText.replace(/\s+/g, ' ').slice(0, 300) : location.pathname;
              const made = [...calls.values()].map((c) => `${c.name}${c.end === null ? ' (no answer)' : ''}`).join(', ');
              finish({ ms: null, failure: `not drawn in time; shown: ${text}; calls: ${made}` });
            }
          }, 20_000);
        });
      },
    };
  });
}

async function time(kind, arg) {
  const answer = await browser.executeAsync(
    (kind, arg, done) => {
      window.__bench.time(kind, arg).then(done, (error) => done({ ms: null, failure: String(error) }));
    },
    kind,
    arg,
  );
  if (answer.ms === null) throw new Error(`${kind} ${JSON.stringify(arg)}: ${answer.failure}`);
  return answer;
}

// A fresh document on the help screen (nothing of the data read), with the helper in place and
// the start-up's own calls over.
async function freshStart(at = '/help', screen = 'help') {
  await browser.execute((at) => window.location.assign(at), at);
  await waitForScreen('app', { pathname: at });
  await browser.waitUntil(() => browser.execute((screen) => document.querySelector(`[data-screen="${screen}"]`) !== null, screen), {
    timeout: 30_000,
    timeoutMsg: `the ${screen} screen did not show`,
  });
  await installHelper();
  await browser.waitUntil(() => browser.execute(() => window.__bench.quiet(1000)), {
    timeout: 30_000,
    interval: 100,
    timeoutMsg: 'the start-up\'s calls did not end',
  });
}

async function waitFor(check, what, arg, timeout = measureTimeoutMs) {
  await browser.waitUntil(() => browser.execute(check, arg), { timeout, interval: 50, timeoutMsg: `${what} did not happen` });
}

// Adds a row (the median of `seconds`) and prints every figure with the slowest run's calls.
function record(name, samples, budget) {
  const seconds = samples.map((s) => s.ms / 1000);
  const value = median(seconds);
  measured[name] = value;
  const row = { name, kind: 'seconds', median: value };
  if (budget) row.budget = budget;
  rows.push(row);
  // Where the time goes: until the screen's first host call (drawing before asking), until its
  // last answer, and the drawing after it.
  const spans = samples.filter((s) => s.calls && s.calls.length > 0 && s.calls.every((c) => c.ms !== null));
  if (spans.length > 0) {
    const asked = median(spans.map((s) => Math.min(...s.calls.map((c) => c.at))));
    const answered = median(spans.map((s) => Math.max(...s.calls.map((c) => c.at + c.ms))));
    log(`${name}: first call at ${asked} ms, last answer at ${answered} ms, drawn at ${(value * 1000).toFixed(0)} ms (medians)`);
  }
  const slowest = samples.reduce((a, b) => (b.ms > a.ms ? b : a));
  const calls = (slowest.calls ?? []).map((c) => `${c.name} @${c.at} ${c.ms ?? '?'} ms`).join(', ');
  log(`${name}: median ${(value * 1000).toFixed(1)} ms of [${samples.map((s) => s.ms.toFixed(1)).join(', ')}]${calls ? `; slowest run's calls: ${calls}` : ''}`);
  expect(Number.isFinite(value)).toBe(true);
}

// Runs `once` (which answers one sample) `runs` times, each from a fresh document.
async function repeat(name, budget, once, start) {
  const samples = [];
  for (let i = 0; i < runs; i += 1) {
    await (start ?? freshStart)();
    samples.push(await once(i));
  }
  record(name, samples, budget);
}

// --- the data ------------------------------------------------------------------------------------

async function allPages(command, args) {
  const found = [];
  for (let page = 1; ; page += 1) {
    const answer = await call(command, { ...args, page });
    found.push(...answer.data);
    if (page >= answer.totalPages || answer.data.length === 0) return found;
  }
}

// Ten tests of the catalogue whose parameters add up to forty.
function chooseTests(tests) {
  const usable = tests.filter((t) => t.parametersCount > 0 && t.parametersCount <= visitResults);
  // reach[k][s]: a choice of k tests with s parameters, as indexes into `usable`.
  const reach = Array.from({ length: visitTests + 1 }, () => new Map());
  reach[0].set(0, []);
  usable.forEach((test, index) => {
    for (let k = visitTests - 1; k >= 0; k -= 1) {
      for (const [sum, picked] of reach[k]) {
        const next = sum + test.parametersCount;
        if (next <= visitResults && !reach[k + 1].has(next)) reach[k + 1].set(next, [...picked, index]);
      }
    }
  });
  const picked = reach[visitTests].get(visitResults);
  if (!picked) throw new Error('the catalogue has no ten tests with forty parameters between them');
  return picked.map((i) => usable[i]);
}

const newPatient = (name) => ({
  id: randomUUID(),
  name,
  gender: 'Female',
  birthDate: '1980-01-01T00:00:00+00:00',
  ...unspecifiedPatientFields,
});

// --- memory --------------------------------------------------------------------------------------

function descendants(pid) {
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const p = queue.pop();
    found.push(p);
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${p}/task`);
    } catch {
      continue;
    }
    for (const task of tasks) {
      try {
        queue.push(...fs.readFileSync(`/proc/${p}/task/${task}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number));
      } catch {
        // ended meanwhile
      }
    }
  }
  return found;
}

function pssKib(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const line = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').split('\n').find((l) => l.startsWith('Pss:'));
      if (line) total += Number(line.split(/\s+/)[1]);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

// Each process of the tree with its PSS, for a person to see where the memory is.
function byProcess(pid) {
  return descendants(pid)
    .map((p) => {
      try {
        const name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
        const line = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').split('\n').find((l) => l.startsWith('Pss:'));
        return `${name} ${(Number(line.split(/\s+/)[1]) / 1024).toFixed(1)} MiB`;
      } catch {
        return null;
      }
    })
    .filter(Boolean)
    .join(', ');
}

// The PSS once it has settled: sampled until two readings 500 ms apart differ by under 1 %.
async function settledPss(pid) {
  let last = pssKib(pid);
  for (let i = 0; i < 40; i += 1) {
    await browser.pause(500);
    const now = pssKib(pid);
    if (Math.abs(now - last) < last * 0.01) return now;
    last = now;
  }
  return last;
}

function appPid() {
  const ids = fs.readFileSync(path.join(process.env.ORU_E2E_SPEC_DIR, 'app-pids'), 'utf8').split('\n').filter(Boolean);
  return Number(ids.at(-1));
}

// --- the measures --------------------------------------------------------------------------------

describe('the screens on a large data set', function () {
  this.timeout(3_600_000);

  let patient; // {id, name, visits}
  let visitId;
  let testForm; // {id, parameters}
  let paletteNames;

  before(async () => {
    await resetPlatform();
    await waitForScreen('login', { timeout: 120_000 });
    await signIn();
    await installHelper();

    // The patient with the long history: topped up to fifty visits, each with three tests.
    const catalogue = await allPages('tests_list', { search: '', sortBy: 'name ASC' });
    let patientId = process.env.ORU_BENCH_PATIENT;
    if (!patientId) {
      const created = newPatient('Bench Long History');
      await call('patients_create', { data: created });
      patientId = created.id;
    }
    const history = await call('visits_patients_visits', { patientId });
    for (let i = history.length; i < historyLength; i += 1) {
      const id = randomUUID();
      await call('visits_create', { id, patientId, requestedBy: '', requestedTests: [] });
      for (let t = 0; t < 3; t += 1) await call('visits_add_test', { visitId: id, testId: catalogue[(i * 3 + t) % catalogue.length].id });
      await call('visits_close', { id });
    }
    const shown = await call('visits_patients_visits', { patientId });
    const stored = await call('patients_retrieve', { id: patientId });
    patient = { id: patientId, name: stored.name, visits: shown.length };
    log(`the long history: ${patient.visits} visits`);

    // The visit with ten tests and forty results, open, for a patient of its own.
    const visitPatient = newPatient('Bench Ten Tests');
    await call('patients_create', { data: visitPatient });
    visitId = randomUUID();
    await call('visits_create', { id: visitId, patientId: visitPatient.id, requestedBy: '', requestedTests: [] });
    for (const test of chooseTests(catalogue)) await call('visits_add_test', { visitId, testId: test.id });
    const visit = await call('visits_retrieve', { id: visitId });
    const results = visit.tests.reduce((n, t) => n + t.parameters.length, 0);
    expect(results).toBe(visitResults);

    // The test form of the test with the most parameters.
    const widest = catalogue.reduce((a, b) => (b.parametersCount > a.parametersCount ? b : a));
    testForm = { id: widest.id, parameters: widest.parametersCount };

    // Names typed into the palette: a different patient's each time (no answer cached).
    const page = await call('patients_list', { search: '', sortBy: 'name ASC', page: 2 });
    paletteNames = page.data.map((p) => p.name).filter((name, i, all) => all.indexOf(name) === i);
    expect(paletteNames.length).toBeGreaterThanOrEqual(Math.min(runs, 5));
  });

  after(() => {
    const file = process.env.ORU_BENCH_ROWS;
    if (file) fs.writeFileSync(file, JSON.stringify({ runs, rows }, null, 1));
  });

  const simple = [
    ['home screen (open visits)', () => ({ path: '/', screen: 'home' })],
    ['patients page', () => ({ path: '/patients', screen: 'patients' })],
    ['tests page', () => ({ path: '/tests', screen: 'tests' })],
    ['settings page', () => ({ path: '/settings', screen: 'settings' })],
  ];
  for (const [name, arg] of simple) {
    it(`times the ${name}`, async () => {
      await repeat(`screen: ${name}`, screenBudget, () => time('go', arg()));
    });
  }

  it('times a patient page with a long history', async () => {
    await repeat(`screen: patient page (${historyLength} visits)`, screenBudget, () =>
      time('go', { path: `/patients/${patient.id}`, screen: 'patient', count: patient.visits }),
    );
  });

  it('times the visit screen with ten tests and forty results', async () => {
    await repeat(`screen: visit (${visitTests} tests, ${visitResults} results)`, screenBudget, () =>
      time('go', { path: `/visits/${visitId}`, screen: 'visit', count: visitResults }),
    );
  });

  it('times the test form', async () => {
    await repeat(`screen: test form (${testForm.parameters} parameters)`, screenBudget, () =>
      time('go', { path: `/tests/edit/${testForm.id}`, screen: 'test-edit', count: testForm.parameters }),
    );
  });

  it('times the finance page in each unit', async () => {
    const samples = { years: [], months: [], weeks: [] };
    for (let i = 0; i < runs; i += 1) {
      await freshStart();
      samples.years.push(await time('go', { path: '/finance', screen: 'finance' }));
      samples.months.push(await time('unit', { label: 'Months' }));
      samples.weeks.push(await time('unit', { label: 'Weeks' }));
    }
    record('screen: finance page (years)', samples.years, screenBudget);
    record('screen: finance page, months chosen', samples.months, screenBudget);
    record('screen: finance page, weeks chosen', samples.weeks, screenBudget);
  });

  // Picks the first day of a range in the visits page's calendar, then marks the last one
  // (today) for the timed click.
  async function pickRangeFrom(daysBack) {
    await freshStart();
    // Today's visits may be none: the page is taken as shown once its first readings are over.
    await browser.execute(() => window.__bench.go('/visits'));
    await waitFor(() => document.querySelector('[data-screen="visits"] [class*="calendarHeaderLevel"]') !== null, 'the visits page');
    await browser.waitUntil(() => browser.execute(() => window.__bench.quiet(500)), { timeout: measureTimeoutMs, interval: 100 });
    const picked = await browser.execute((daysBack) => {
      const within = (selector) => [...document.querySelectorAll(`[data-screen="visits"] ${selector}`)];
      const level = () => within('[class*="calendarHeaderLevel"]')[0];
      const control = (direction) => within(`[class*="calendarHeaderControl"][data-direction="${direction}"]`)[0];
      // Shows the month of `date` through the decade and year levels, and answers its day.
      const dayOf = (date) => {
        level().click();
        level().click();
        for (let i = 0; i < 20; i += 1) {
          const [from, to] = (level().textContent.match(/\d{4}/g) ?? []).map(Number);
          if (from === undefined) return `no decade shown (${level().textContent})`;
          if (date.getFullYear() < from) control('previous').click();
          else if (date.getFullYear() > (to ?? from)) control('next').click();
          else break;
        }
        const year = within('[class*="yearsListControl"]').find((b) => b.textContent.trim() === String(date.getFullYear()));
        if (!year) return `no year ${date.getFullYear()}`;
        year.click();
        const month = within('[class*="monthsListControl"]')[date.getMonth()];
        if (!month) return `no month ${date.getMonth() + 1}`;
        month.click();
        const day = within('button[class*="-day"]').find((b) => !b.hasAttribute('data-outside') && b.textContent.trim() === String(date.getDate()));
        return day ?? `no day ${date.getDate()}`;
      };
      const now = new Date();
      const start = dayOf(new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysBack));
      if (!(start instanceof HTMLElement)) return start;
      start.click();
      const end = dayOf(now);
      if (!(end instanceof HTMLElement)) return end;
      end.setAttribute('data-bench-day', '');
      return true;
    }, daysBack);
    if (picked !== true) throw new Error(`the calendar: ${picked}`);
    // The half-picked range's own reading over before the timed click.
    await browser.pause(1500);
  }

  for (const [label, daysBack] of [
    ['30 days', 29],
    ['ten years', 3652],
  ]) {
    it(`times the visits page over ${label}`, async () => {
      const samples = [];
      for (let i = 0; i < runs; i += 1) {
        await pickRangeFrom(daysBack);
        samples.push(await time('day', {}));
      }
      record(`screen: visits page over ${label}`, samples, screenBudget);
    });
  }

  it('times the open-visit palette from typing to its entries', async () => {
    await repeat('palette: entries after typing a name', screenBudget, async (i) => {
      await waitFor(() => document.querySelector('[data-screen="home"]') !== null, 'the home screen');
      await browser.execute(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Open visit').click());
      await waitFor(() => document.querySelector('.mantine-Spotlight-search') !== null, 'the palette');
      await browser.pause(300);
      return time('palette', { text: paletteNames[i % paletteNames.length] });
    }, () => freshStart('/', 'home'));
  });

  it('times a result from leaving its field to its being stored', async () => {
    await repeat(`result stored after leaving its field`, storedBudget, async (i) => {
      await waitFor((count) => document.querySelectorAll('[data-screen="visit"] tr[data-parameter]').length >= count, 'the visit screen', visitResults);
      return time('result', { index: i % 20, value: String(100 + i) });
    }, () => freshStart(`/visits/${visitId}`, 'visit'));
  });

  it('times printing a visit until its PDF is written', async () => {
    const folder = process.env.DESKTOP_PRINT_TO_PDF;
    const samples = [];
    for (let i = 0; i < runs; i += 1) {
      await freshStart(`/patients/${patient.id}`, 'patient');
      await waitFor((count) => document.querySelectorAll('[data-screen="patient"] [data-visit]').length >= count, 'the history', patient.visits);
      // The newest visit opened, its print button in view.
      await browser.execute(() => document.querySelector('[data-screen="patient"] [data-visit] button').click());
      await browser.pause(500);
      const before = new Set(fs.readdirSync(folder));
      const clicked = await browser.execute(() => {
        const item = document.querySelector('[data-screen="patient"] [data-visit]');
        const button = [...item.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Print');
        const at = Date.now();
        button.click();
        return at;
      });
      // The file's last change of size, once it has stayed the same for a second; on the way,
      // when the print window showed (by its title, the patient's name) and the file began.
      let written = null;
      let begun = null;
      let shown = null;
      let size = -1;
      const deadline = Date.now() + measureTimeoutMs;
      while (Date.now() < deadline) {
        if (shown === null && windowsTitled(patient.name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).length > 0) shown = Date.now();
        const file = fs.readdirSync(folder).find((f) => !before.has(f) && f.endsWith('.pdf'));
        if (file) {
          begun ??= Date.now();
          const now = fs.statSync(path.join(folder, file)).size;
          if (now !== size) {
            size = now;
            written = Date.now();
          } else if (size > 0 && Date.now() - written > 1000) {
            break;
          }
        }
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      if (written === null || size <= 0) throw new Error('the print window wrote no PDF');
      samples.push({ ms: written - clicked });
      log(`printing: window shown after ${shown === null ? '?' : shown - clicked} ms, PDF begun after ${begun - clicked} ms, written after ${written - clicked} ms`);
      // The print window closes itself once printed; a second one is refused while it is open.
      await browser.pause(1500);
    }
    record('printing: click to the PDF written', samples, 0);
  });

  it('measures the memory after every screen beside a bare window', async () => {
    const app = appPid();
    const alone = await settledPss(app);
    log(`the application's process tree after every screen: ${(alone / 1024).toFixed(1)} MiB PSS (${byProcess(app)})`);
    const bareProgram = process.env.ORU_BENCH_BARE;
    if (!bareProgram) return;
    // The bare window beside it: both counted while both run, so that the libraries they share
    // are split between them alike.
    const bare = spawn(bareProgram, [], { stdio: 'ignore', env: process.env });
    try {
      await browser.pause(2000);
      const bareKib = await settledPss(bare.pid);
      const appKib = pssKib(app);
      log(`beside the bare window: application ${(appKib / 1024).toFixed(1)} MiB, bare window ${(bareKib / 1024).toFixed(1)} MiB (${byProcess(bare.pid)})`);
      rows.push({ name: 'memory (PSS) after every screen', kind: 'kibibytes', median: appKib, bare: bareKib, budget_ratio: memoryBudget });
      expect(bareKib).toBeGreaterThan(0);
    } finally {
      for (const pid of descendants(bare.pid).reverse()) {
        try {
          process.kill(pid, 'SIGTERM');
        } catch {
          // ended meanwhile
        }
      }
    }
  });
});
