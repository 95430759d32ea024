// Printing a visit's results from the patient page. The host prints to PDF files in the test file's
// folder (DESKTOP_PRINT_TO_PDF) instead of opening the dialog; the files' text and page count show
// what was actually printed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { $, browser, expect } from '@wdio/globals';

import { call, dismissNotifications, signIn, waitForScreen, waitForText, windowsTitled } from '../support/app.js';
import { printedFiles, printWith } from '../support/printing.js';
import { unspecifiedPatientFields } from '../support/records.js';
import { openFromNavigation } from '../support/screens.js';


// How long one printout may take, from the click to its file.
const PRINT_MS = 90_000;

let serial = 0;
const uid = (kind) => `e2e-${kind}-${Date.now().toString(36)}-${++serial}`;

const baseSettings = {
  name: 'Lab of Tests',
  nameFontFamily: 'DEFAULT',
  nameFontSize: 40,
  description: 'Results you can trust',
  descriptionFontFamily: 'DEFAULT',
  descriptionFontSize: 18,
  address: 'Main Street 1',
  phoneNumber: '',
  note: '',
  showAddress: true,
  showPhoneNumber: true,
  showNote: false,
  mode: 'Base',
  templatePath: '',
  margin: 0,
  brandColor: '#228be6',
};

async function createTest(name, parameters) {
  const id = uid('test');
  await call('tests_create', {
    data: {
      id,
      name,
      price: 5,
      parameters: parameters.map((p) => ({
        id: uid('parameter'),
        fieldType: p.fieldType ?? 'Numeric',
        name: p.name,
        unit: p.unit ?? '',
        normal: p.normal ?? { min: 10, max: 20 },
        choices: p.choices ?? [],
      })),
    },
  });
  return id;
}

// A patient with one visit holding the given tests, whose parameters get `values` by name.
async function seedVisit(patientName, testIds, values) {
  const patientId = uid('patient');
  await call('patients_create', {
    data: {
      id: patientId,
      name: patientName,
      gender: 'Female',
      birthDate: '1990-05-01T00:00:00+00:00',
      ...unspecifiedPatientFields,
    },
  });
  const visitId = uid('visit');
  await call('visits_create', { id: visitId, patientId, requestedBy: '', requestedTests: [] });
  for (const testId of testIds) await call('visits_add_test', { visitId, testId });
  const visit = await call('visits_retrieve', { id: visitId });
  for (const test of visit.tests) {
    for (const p of test.parameters) {
      const value = values[p.name] ?? String(p.name.length);
      await call('visits_set_parameter_value', { visitTestParameterId: p.id, value });
    }
  }
  return { patientId, visitId };
}

function pdfText(file) {
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}

function pdfPages(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  return Number(/Pages:\s+(\d+)/.exec(info)[1]);
}

// The printed text in the order it was drawn, its white space (line ends of wrapped cells
// included) read as single spaces: a text printed whole is found in it as one piece.
// Ligatures and Arabic letter forms are read as the letters they draw, without direction marks.
function pdfFlatText(file) {
  return execFileSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' })
    .normalize('NFKC')
    .replace(/[\u200e\u200f\u202a-\u202e]/g, '')
    .replace(/\s+/g, ' ');
}

// The words of the first `pages` pages with their boxes, in points (pdftotext -bbox).
function pdfWords(file, pages = 1) {
  const xml = execFileSync('pdftotext', ['-bbox', '-l', String(pages), file, '-'], { encoding: 'utf8' });
  return [...xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    (m) => ({ xMin: +m[1], yMin: +m[2], xMax: +m[3], yMax: +m[4], text: m[5] }),
  );
}

function word(words, text) {
  const found = words.find((w) => w.text === text);
  if (!found) throw new Error(`"${text}" is not on the printout`);
  return found;
}

// The pixels of a box of the first page (points), rendered at 2 pixels a point: [r, g, b][].
function pdfPixels(file, { x, y, width, height }) {
  const scale = 2;
  const ppm = execFileSync('pdftoppm', [
    '-r', String(72 * scale), '-f', '1', '-l', '1', '-singlefile',
    '-x', String(Math.round(x * scale)), '-y', String(Math.round(y * scale)),
    '-W', String(Math.round(width * scale)), '-H', String(Math.round(height * scale)), file,
  ]);
  // P6 <w> <h> <max>\n then RGB bytes.
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(ppm.subarray(0, 40).toString('latin1'));
  const [w, h] = [Number(header[1]), Number(header[2])];
  const data = ppm.subarray(header[0].length);
  return Array.from({ length: h }, (_, row) =>
    Array.from({ length: w }, (_, col) => [...data.subarray((row * w + col) * 3, (row * w + col) * 3 + 3)]),
  );
}

const isRed = ([r, g, b]) => r > 180 && g < 140 && b < 140;

// The mark printed right of a value: "up" or "down" for a red arrow, "red" when red without a
// clear direction, "none" when nothing red is there.
function markBeside(file, words, value) {
  const w = word(words, value);
  const middle = (w.yMin + w.yMax) / 2;
  const ink = pdfPixels(file, { x: w.xMax + 1, y: middle - 12, width: 24, height: 24 }).flatMap((row, y) =>
    row.filter(isRed).map(() => y),
  );
  if (ink.length === 0) return 'none';
  // The arrow's head is a line across its top (up) or its bottom (down).
  const [first, last] = [Math.min(...ink), Math.max(...ink)];
  const top = ink.filter((y) => y <= first + 2).length;
  const bottom = ink.filter((y) => y >= last - 2).length;
  if (top > 2 * bottom) return 'up';
  if (bottom > 2 * top) return 'down';
  return 'red';
}

// Whether the value itself is printed in red.
function inRed(file, words, value) {
  const w = word(words, value);
  return pdfPixels(file, { x: w.xMin, y: w.yMin, width: w.xMax - w.xMin, height: w.yMax - w.yMin }).some((row) =>
    row.some(isRed),
  );
}

// A PNG of one colour, `width` × `height`.
function png(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Uploads `file` as the print template the way the settings page does: picked in the open
// dialog (typed into the file chooser), then handed to upload_template.
async function uploadTemplate(file) {
  const title = 'Pick the e2e template';
  await browser.execute((title) => {
    window.__e2ePicked = window.__DESKTOP__.invoke('dialog:open', { title });
  }, title);
  let dialog;
  await browser.waitUntil(
    () => {
      [dialog] = windowsTitled(title);
      return dialog !== undefined;
    },
    { timeout: 30_000, timeoutMsg: 'the open dialog did not show' },
  );
  // The chooser's location field takes the path.
  const xdotool = (...args) => execFileSync('xdotool', ['windowfocus', '--sync', dialog, ...args]);
  xdotool('key', 'ctrl+l');
  await browser.pause(300);
  xdotool('type', '--delay', '20', file);
  await browser.pause(300);
  xdotool('key', 'Return');
  const picked = await browser.executeAsync((done) => {
    window.__e2ePicked.then(done, (e) => done(`refused: ${e}`));
  });
  expect(picked).toBe(file);
  await call('upload_template', { path: picked });
}

async function openPatient(patientId) {
  await browser.execute((id) => window.location.assign(`/patients/${id}`), patientId);
  await waitForScreen('app', { pathname: `/patients/${patientId}` });
  const control = await $('[data-visit] .mantine-Accordion-control');
  await control.waitForClickable({ timeout: 10_000 });
  await control.click();
}

// The print button, by its label in the language shown.
async function clickPrint(label = 'Print') {
  const button = await $(`//button[normalize-space()="${label}"]`);
  await button.waitForDisplayed({ timeout: 10_000 });
  // Clicked in the page: a long history puts the button under the window's footer.
  await browser.execute((b) => b.click(), button);
}

// Prints the open patient's visit and answers the new PDF once the print window has gone.
const printAndWait = (label) => printWith(() => clickPrint(label), { printTimeout: PRINT_MS, closeTimeout: 30_000 });

// Runs `body` with the application shown in Arabic, and puts English back whatever happens.
async function inArabic(body) {
  await call('set_locale', { locale: 'ar' });
  try {
    await browser.refresh();
    await waitForScreen('app');
    await body();
  } finally {
    await call('set_locale', { locale: 'en' });
    await browser.refresh();
    await waitForScreen('app');
  }
}

// A note of 2,000 characters: 200 numbered words, so that each is known to be printed once and
// in its place, then dots.
const noteWords = Array.from({ length: 200 }, (_, i) => `note${String(i + 1).padStart(3, '0')}`);
const longNote = noteWords.join(' ').padEnd(2000, '.');

describe('printing a visit', function () {
  // A print window starts a whole document and renders a PDF: slow on a busy machine.
  this.timeout(4 * PRINT_MS);
  let main;
  let panel;
  let chem;

  before(async () => {
    await waitForScreen('login');
    await signIn();
    main = await browser.getWindowHandle();
    panel = await createTest('E2E Panel', [
      { name: 'Haemoglobin', unit: 'g/dL' },
      { name: 'Platelets' },
      { name: 'Leukocytes' },
      { name: 'Group', fieldType: 'Choices', choices: ['Positive', 'Negative'] },
    ]);
    chem = await createTest(
      'E2E Long Panel',
      Array.from({ length: 20 }, (_, i) => ({ name: `Analyte ${String(i + 1).padStart(2, '0')}` })),
    );
  });

  // A failed case must not leave the driver in a window that has gone.
  afterEach(async () => {
    if ((await browser.getWindowHandles()).includes(main)) await browser.switchToWindow(main);
  });

  it('prints the patient and every value with its mark from the patient page, without a doctor row, and closes the print window', async () => {
    await call('set_print_paper_settings', { data: baseSettings });
    const { patientId } = await seedVisit('Samira Printed', [panel], {
      Haemoglobin: '21',
      Platelets: '9.5',
      Leukocytes: '12abc',
      Group: 'Positive',
    });
    await openPatient(patientId);
    // A doctor's name left by an earlier print from the visit screen: the patient page prints none.
    await browser.execute(() => window.localStorage.setItem('doctorName', JSON.stringify('Dr. Earlier Print')));
    const file = await printAndWait();
    const text = pdfText(file);
    for (const expected of ['Samira Printed', 'Lab of Tests', 'Main Street 1', 'E2E Panel', 'Haemoglobin', 'g/dL', '21', '9.5', '12abc', 'Positive', '10 - 20']) {
      expect(text).toContain(expected);
    }
    expect(text).not.toContain('Dr. Earlier Print');
    expect(text).toMatch(/1\s*\/\s*1/);
    expect(pdfPages(file)).toBe(1);

    const words = pdfWords(file);
    expect([markBeside(file, words, '21'), inRed(file, words, '21')]).toEqual(['up', true]);
    expect([markBeside(file, words, '9.5'), inRed(file, words, '9.5')]).toEqual(['down', true]);
    expect([markBeside(file, words, '12abc'), inRed(file, words, '12abc')]).toEqual(['none', false]);
    expect([markBeside(file, words, 'Positive'), inRed(file, words, 'Positive')]).toEqual(['none', false]);
    // The "Choices" row has no normal range: one range for each of the three numeric rows.
    expect(text.match(/10 - 20/g)).toHaveLength(3);
    expect(await $('[data-screen="patient"]').isExisting()).toBe(true);
  });

  it('prints the designless layout pushed down by its margin, without header or footer', async () => {
    const { patientId } = await seedVisit('Dalia Layouts', [panel], { Haemoglobin: '15' });
    await openPatient(patientId);
    const top = {};
    for (const margin of [0, 100]) {
      await call('set_print_paper_settings', { data: { ...baseSettings, mode: 'Designless', margin } });
      const file = await printAndWait();
      const text = pdfText(file);
      expect(text).toContain('Dalia Layouts');
      expect(text).toContain('Haemoglobin');
      expect(text).not.toContain('Lab of Tests');
      expect(text).not.toContain('Main Street 1');
      top[margin] = word(pdfWords(file), 'Dalia').yMin;
    }
    // 100 px of the 794 px sheet on a 595 pt page.
    expect(top[100] - top[0]).toBeCloseTo((100 * 595) / 794, 0);
  });

  it('prints the predesigned layout over the uploaded template, as high as the page, with the margin', async () => {
    const { patientId } = await seedVisit('Nadia Template', [panel], { Haemoglobin: '15' });
    // A green template half as wide as it is high.
    const template = path.join(process.env.ORU_E2E_SPEC_DIR, 'template.png');
    fs.writeFileSync(template, png(60, 120, [0, 200, 0]));
    await uploadTemplate(template);
    await call('set_print_paper_settings', { data: { ...baseSettings, mode: 'Predesigned', margin: 100 } });
    await openPatient(patientId);
    const file = await printAndWait();
    const text = pdfText(file);
    expect(text).toContain('Nadia Template');
    expect(text).toContain('Haemoglobin');
    expect(text).not.toContain('Lab of Tests');
    expect(text).not.toContain('Main Street 1');
    expect(pdfPages(file)).toBe(1);
    const green = ([r, g, b]) => r < 60 && g > 150 && b < 60;
    const at = (x, y) => pdfPixels(file, { x, y, width: 2, height: 2 })[0][0];
    // From the top to the bottom of the page on its left side, half the page's height wide.
    expect(green(at(4, 2))).toBe(true);
    expect(green(at(4, 835))).toBe(true);
    expect(green(at(400, 835))).toBe(true);
    expect(green(at(440, 835))).toBe(false);
    // The patient block sits as far down as in the designless layout with the same margin.
    const designless = await (async () => {
      await call('set_print_paper_settings', { data: { ...baseSettings, mode: 'Designless', margin: 100 } });
      return word(pdfWords(await printAndWait()), 'Nadia').yMin;
    })();
    expect(word(pdfWords(file), 'Nadia').yMin).toBeCloseTo(designless, 0);
  });

  it('prints a visit too long for one sheet on two numbered pages holding every result', async () => {
    await call('set_print_paper_settings', { data: baseSettings });
    const { patientId } = await seedVisit('Long Results', [chem], {});
    await openPatient(patientId);
    const file = await printAndWait();
    expect(pdfPages(file)).toBe(2);
    const text = pdfText(file);
    for (let i = 1; i <= 20; i += 1) expect(text).toContain(`Analyte ${String(i).padStart(2, '0')}`);
    expect(text).toMatch(/1\s*\/\s*2/);
    expect(text).toMatch(/2\s*\/\s*2/);
    // Each page repeats the frame and the patient.
    expect(text.match(/Long Results/g)).toHaveLength(2);
    expect(text.match(/Lab of Tests/g)).toHaveLength(2);
  });

  it("prints every parameter name and normal range of the default catalogue's blood count and lipid profile whole", async () => {
    await call('set_print_paper_settings', { data: baseSettings });
    // The built-in catalogue, sent as the settings page's seed button sends it.
    await openFromNavigation('Settings', '/settings');
    await $('//button[@role="tab"][normalize-space(.)="Data and backup"]').click();
    await $('//button[normalize-space(.)="Perform seed"]').click();
    const stored = async (name) => (await call('tests_list', { page: 1, search: name, sortBy: 'name ASC' })).data.find((t) => t.name === name);
    const names = ['Complete Serum Count (CBC)', 'Lipid Profile'];
    await browser.waitUntil(async () => (await Promise.all(names.map(stored))).every(Boolean), {
      timeout: 30_000,
      timeoutMsg: 'the catalogue was not stored',
    });
    const ids = (await Promise.all(names.map(stored))).map((t) => t.id);
    const { patientId, visitId } = await seedVisit('Catalogue Names', ids, {});
    const visit = await call('visits_retrieve', { id: visitId });
    await openPatient(patientId);
    const file = await printAndWait();
    const text = pdfFlatText(file);
    const pages = pdfPages(file);
    for (const test of visit.tests) {
      expect(text).toContain(test.name);
      for (const p of test.parameters) {
        expect(text).toContain(p.name);
        expect(text).toContain(`${p.normal.min} - ${p.normal.max}`);
        expect(text).toContain(p.unit);
      }
    }
    expect(text).not.toContain('\u2026');
    for (let n = 1; n <= pages; n += 1) expect(text).toContain(`${n} / ${pages}`);
  });

  it('prints a choice value of 200 characters and a note of 2,000 characters whole, the note going on between lines', async () => {
    await call('set_print_paper_settings', { data: baseSettings });
    const long = 'Slightly turbid with a faint yellow tint, ';
    const choice = long.repeat(5).slice(0, 199) + '.';
    const wordy = await createTest('E2E Wordy Panel', [
      { name: 'Appearance', fieldType: 'Choices', choices: [choice, 'Clear'] },
      ...Array.from({ length: 8 }, (_, i) => ({ name: `Marker ${i + 1}` })),
    ]);
    const { patientId, visitId } = await seedVisit('Long Texts', [wordy], { Appearance: choice });
    expect(longNote).toHaveLength(2000);
    await call('visits_set_note', { id: visitId, note: longNote });
    await openPatient(patientId);
    const file = await printAndWait();
    const text = pdfFlatText(file);
    expect(text).toContain(choice);
    const printed = text.match(/note\d{3}/g);
    expect(printed).toEqual(noteWords);
    // The closing dots wrap within the note's lines: read without the line ends.
    const dots = 2000 - noteWords.join(' ').length;
    expect(text.slice(text.indexOf('note200')).replace(/ /g, '')).toMatch(new RegExp(`^note200\\.{${dots}}(?!\\.)`));
    const pages = pdfPages(file);
    expect(pages).toBeGreaterThan(1);
    for (let n = 1; n <= pages; n += 1) expect(text).toContain(`${n} / ${pages}`);
  });

  it("prints the results-paper tab's sample with default settings on one sheet with its note, and previews every sheet of a longer one", async () => {
    await call('set_print_paper_settings', {
      data: {
        ...baseSettings,
        name: '',
        description: '',
        address: '',
        nameFontSize: 46,
        descriptionFontSize: 20,
      },
    });
    await browser.refresh();
    await waitForScreen('app');
    await openFromNavigation('Settings', '/settings');
    await $('//button[@role="tab"][normalize-space(.)="Results paper"]').click();
    await browser.waitUntil(async () => browser.execute(() => document.querySelectorAll('[data-paper-preview="page"] [data-sheet]').length > 0), {
      timeout: 10_000,
      timeoutMsg: 'no sheet preview on the settings page',
    });
    expect(await browser.execute(() => document.querySelectorAll('[data-paper-preview="page"] [data-sheet]').length)).toBe(1);
    await dismissNotifications();
    const file = await printWith(() => $('[data-print-sample]').click(), { printTimeout: PRINT_MS, closeTimeout: 30_000 });
    expect(pdfPages(file)).toBe(1);
    const text = pdfFlatText(file);
    expect(text).toContain('Here will be your note!! you can write a note for Doctor here it is easy and you can type anything to explain anything for him, this will also be sent to doctor if you send the results via Quorvantis app, please be careful with the results.');
    expect(text).toContain('1 / 1');
    for (const name of ['First test', 'Second test', 'Third test']) expect(text).toContain(name);

    // Pushed far down, the sample needs more sheets: the preview shows each, one under the
    // other, and together they hold the whole sample.
    await call('set_print_paper_settings', { data: { ...baseSettings, mode: 'Designless', margin: 600 } });
    await browser.refresh();
    await waitForScreen('app');
    await $('//button[@role="tab"][normalize-space(.)="Results paper"]').click();
    await browser.waitUntil(async () => browser.execute(() => document.querySelectorAll('[data-paper-preview="page"] [data-sheet]').length > 1), {
      timeout: 10_000,
      timeoutMsg: 'the preview shows one sheet',
    });
    const sheets = await browser.execute(() =>
      [...document.querySelectorAll('[data-paper-preview="page"] [data-sheet]')].map((sheet) => {
        // The frame that clips the sheet: the sheet lies within it, not hidden beyond its edge.
        let frame = sheet.parentElement;
        while (frame && getComputedStyle(frame).overflow !== 'hidden') frame = frame.parentElement;
        const [inner, outer] = [sheet.getBoundingClientRect(), frame.getBoundingClientRect()];
        return {
          top: inner.top,
          // The frame's border shifts the sheet by a pixel.
          inFrame: inner.top >= outer.top - 2 && inner.bottom <= outer.bottom + 2,
          text: sheet.innerText.replace(/\s+/g, ' '),
        };
      }),
    );
    expect(sheets.map((sheet) => sheet.inFrame)).toEqual(sheets.map(() => true));
    sheets.slice(1).forEach((sheet, i) => expect(sheet.top).toBeGreaterThan(sheets[i].top));
    const previewed = sheets.map((sheet) => sheet.text).join(' ');
    for (const name of ['First test', 'Second test', 'Third test', 'Here will be your note!!', 'please be careful with the results.'])
      expect(previewed).toContain(name);
    sheets.forEach((sheet, i) => expect(sheet.text).toContain(`${i + 1} / ${sheets.length}`));
  });

  it('prints an Arabic document with a long Arabic patient name and test names whole', async () => {
    await call('set_print_paper_settings', { data: baseSettings });
    const patientName = 'عبد الرحمن بن محمد بن عبد العزيز بن إبراهيم آل عبد اللطيف الحسيني البغدادي';
    const testName = 'فحص وظائف الكبد والكلى الشامل مع تحليل الدهون والسكر التراكمي وهرمونات الغدة الدرقية';
    const parameterName = 'نسبة الهيموغلوبين السكري التراكمي في الدم خلال الأشهر الثلاثة الماضية';
    const arabicTest = await createTest(testName, [{ name: parameterName, unit: 'ملغ/دل', normal: { min: 4, max: 5.6 } }]);
    const { patientId } = await seedVisit(patientName, [arabicTest], { [parameterName]: '6.1' });
    await inArabic(async () => {
      await openPatient(patientId);
      const file = await printAndWait('طباعة');
      expect(pdfPages(file)).toBe(1);
      const text = pdfFlatText(file);
      // Read word by word: the order of right-to-left words in extracted text is the reader's.
      for (const name of [patientName, testName, parameterName]) for (const w of name.split(' ')) expect(text).toContain(` ${w} `);
      expect(text).toContain('6.1');
      // The range reads from right to left.
      expect(text).toMatch(/4 - 5\.6|5\.6 - 4/);
      expect(text).not.toContain('\u2026');
    });
  });

  it('prints a note of 2,000 characters in an Arabic document whole, every line inside the sheet', async () => {
    await call('set_print_paper_settings', { data: baseSettings });
    const { patientId, visitId } = await seedVisit('Arabic Note', [panel], {});
    await call('visits_set_note', { id: visitId, note: longNote });
    await inArabic(async () => {
      await openPatient(patientId);
      const file = await printAndWait('طباعة');
      const words = pdfWords(file, pdfPages(file));
      // Each numbered word once (a line running out of the sheet loses its start), and no
      // word beyond the sheet's padding.
      const printed = words.map((w) => /^\.*(note\d{3})/.exec(w.text)?.[1]).filter(Boolean);
      expect(printed.sort()).toEqual(noteWords);
      expect(words.filter((w) => w.xMin < 10 || w.xMax > 585)).toEqual([]);
    });
  });

  it('tells the user when a printout is still open and leaves that one as it was', async () => {
    const { patientId } = await seedVisit('Second Request', [panel], {});
    await openPatient(patientId);
    // A print window whose hand-over holds no visit: it stays open, empty, and prints nothing.
    await browser.execute(() => window.localStorage.setItem('visit', JSON.stringify('{oops')));
    await call('webview:create', { label: 'print', url: '/print/visits', title: 'open printout', width: 555, height: 786 });
    await browser.waitUntil(async () => (await browser.getWindowHandles()).length === 2, { timeout: 30_000 });
    const other = (await browser.getWindowHandles()).find((h) => h !== main);
    await browser.switchToWindow(other);
    await waitForScreen('app', { pathname: '/print/visits', timeout: 60_000 });
    await browser.switchToWindow(main);
    const before = printedFiles().length;
    await clickPrint();
    await waitForText('A printout is still open', 30_000);
    await browser.switchToWindow(other);
    // Still the empty page it started with, though the new request stored a visit.
    await browser.pause(500);
    expect(await $('[data-screen="print"]').isExisting()).toBe(true);
    expect(await $('[data-printout]').isExisting()).toBe(false);
    // Closed by its own page; the close is asked a moment later, so that the driver has its
    // answer to this script before the window goes.
    await browser.execute(() => {
      window.setTimeout(() => void window.__DESKTOP__.invoke('window:close'), 200);
    });
    await browser.switchToWindow(main);
    await browser.waitUntil(async () => (await browser.getWindowHandles()).length === 1, { timeout: 30_000 });
    expect(printedFiles().length).toBe(before);
    // The main window goes on working.
    await waitForScreen('app', { pathname: `/patients/${patientId}` });
    expect(await call('tests_list', { page: 1, search: '', sortBy: 'name ASC' })).toBeTruthy();
  });

  it('keeps the main window open when its own document is printed, a sheet preview shown', async () => {
    await openFromNavigation('Settings', '/settings');
    await $('//button[@role="tab"][normalize-space(.)="Results paper"]').click();
    await browser.waitUntil(async () => browser.execute(() => Boolean(document.querySelector('[data-sheet]'))), {
      timeout: 10_000,
      timeoutMsg: 'no sheet preview on the settings page',
    });
    const before = printedFiles().length;
    await call('window:print');
    await browser.waitUntil(() => printedFiles().length === before + 1, { timeout: PRINT_MS });
    await browser.pause(500);
    expect(await browser.getWindowHandles()).toEqual([main]);
    await waitForScreen('app', { pathname: '/settings' });
  });

  it('keeps a result typed as "0.50" as typed: on the visit screen, in the store and on the printout', async () => {
    const mark = `${Date.now().toString(36)}-zeros`;
    const testId = `e2e-test-${mark}`;
    await call('tests_create', {
      data: {
        id: testId,
        name: 'E2E Trailing Zeros',
        price: 5,
        parameters: [
          { id: `e2e-parameter-${mark}`, fieldType: 'Numeric', name: 'Ferritin', unit: 'ng/mL', normal: { min: 0, max: 1 }, choices: [] },
        ],
      },
    });
    const patientId = `e2e-patient-${mark}`;
    await call('patients_create', {
      data: {
        id: patientId,
        name: 'Zeros Kept',
        gender: 'Male',
        birthDate: '1990-05-01T00:00:00+00:00',
        ...unspecifiedPatientFields,
      },
    });
    const visitId = `e2e-visit-${mark}`;
    await call('visits_create', { id: visitId, patientId, requestedBy: '', requestedTests: [] });
    await call('visits_add_test', { visitId, testId });

    await browser.execute((id) => window.location.assign(`/visits/${id}`), visitId);
    await waitForScreen('app', { pathname: `/visits/${visitId}` });
    const field = await $('input[aria-label="Ferritin"]');
    await field.waitForClickable({ timeout: 10_000 });
    await field.click();
    // One key at a time: the formatted number field settles between keys.
    for (const key of '0.50') {
      await browser.keys([key]);
      await browser.pause(60);
    }
    await browser.keys(['Tab']);

    const storedValue = async () => (await call('visits_retrieve', { id: visitId })).tests[0].parameters[0].value;
    let last;
    try {
      await browser.waitUntil(async () => (last = await storedValue()) === '0.50', { timeout: 10_000, interval: 200 });
    } catch {
      throw new Error(`the result was not stored as typed: ${JSON.stringify(last)}`);
    }
    expect(await field.getValue()).toBe('0.50');

    const file = await printWith(() => $('button[aria-label="print"]').click(), { printTimeout: PRINT_MS, closeTimeout: 30_000 });
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    expect(text).toContain('Zeros Kept');
    expect(text).toMatch(/Ferritin\s+0\.50\s/);
    // The field still shows what was typed once the printout is done.
    expect(await field.getValue()).toBe('0.50');
  });
});
