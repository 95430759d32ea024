// The settings page on the real application: the language choice, the platform account, the
// results paper (designed, previewed, saved and printed; a template picked in the real open
// dialog), the referring doctors (a taken name is reported in the dialog) and sending the
// catalogue again. The host prints to PDF files in the test file's folder (DESKTOP_PRINT_TO_PDF).
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { $, browser, expect } from '@wdio/globals';

import { call, dismissNotifications, pageText, signIn, testCount, waitForGone, waitForScreen, waitForText, windowsTitled } from '../support/app.js';
import { defaultCatalogueSize } from '../support/env.js';
import { printWith } from '../support/printing.js';
import { openFromNavigation, typeInto } from '../support/screens.js';

const button = (text) => $(`//button[normalize-space(.)="${text}"]`);
const tab = (label) => $(`//button[@role="tab"][normalize-space(.)="${label}"]`);

async function openSettings(label = 'Settings') {
  await openFromNavigation(label, '/settings');
  await $('[data-screen="settings"]').waitForExist({ timeout: 5000 });
}

async function chooseLanguage(label) {
  await $('[data-language-select]').click();
  const option = await $(`//*[@role="option"][normalize-space(.)="${label}"]`);
  await option.waitForDisplayed({ timeout: 5000 });
  await option.click();
}

async function markDocument() {
  await browser.execute(() => {
    window.__e2eOldDocument = true;
  });
}

async function waitForNewDocument() {
  await browser.waitUntil(async () => browser.execute(() => window.__e2eOldDocument !== true), {
    timeout: 10_000,
    timeoutMsg: 'the document was not reloaded',
  });
  await waitForScreen('app');
}

// Whether the tab list's pills stay inside their box and the box keeps clear of the panel shown.
async function tabsBesidePanel() {
  return browser.execute(() => {
    const list = document.querySelector('[data-screen="settings"] [role="tablist"]');
    const box = list.parentElement.getBoundingClientRect();
    const panel = [...document.querySelectorAll('[data-screen="settings"] [role="tabpanel"]')].find((p) => p.offsetParent !== null);
    const shown = panel.getBoundingClientRect();
    const inside = [...list.querySelectorAll('[role="tab"]')].every((tab) => {
      const r = tab.getBoundingClientRect();
      return r.left >= box.left && r.right <= box.right;
    });
    return inside && (shown.left >= box.right || shown.right <= box.left);
  });
}

async function doctorNames() {
  return (await call('doctors_list')).map((doctor) => doctor.name);
}

describe('settings page', () => {
  before(async () => {
    await signIn();
    await openSettings();
  });

  after(async () => {
    await call('set_locale', { locale: 'en' });
  });

  it('switches to Arabic and back, and picking the active language changes nothing; the tabs stay beside the panel', async () => {
    await $('[data-language-select]').click();
    const offered = await browser.execute(() => [...document.querySelectorAll('[role="option"]')].map((o) => o.textContent));
    expect(offered).toEqual(['English', 'عربي']);
    await browser.keys('Escape');

    await markDocument();
    await chooseLanguage('عربي');
    await waitForNewDocument();
    expect(await browser.execute(() => document.documentElement.dir)).toBe('rtl');
    expect((await call('app_data')).locale).toBe('ar');

    await openSettings('الإعدادات');
    expect(await tabsBesidePanel()).toBe(true);
    await markDocument();
    await chooseLanguage('عربي');
    await browser.pause(1500);
    expect(await browser.execute(() => window.__e2eOldDocument === true)).toBe(true);
    expect((await call('app_data')).locale).toBe('ar');
    expect(await $('[data-language-select]').getValue()).toBe('عربي');

    await chooseLanguage('English');
    await waitForNewDocument();
    expect(await browser.execute(() => document.documentElement.dir)).toBe('ltr');
    expect((await call('app_data')).locale).toBe('en');
    await openSettings();
    expect(await tabsBesidePanel()).toBe(true);
  });

  it('shows the platform account', async () => {
    await tab('Account').click();
    await waitForText('Demo Laboratory');
    await waitForText('Demo Street 1');
    const skeletons = await browser.execute(() => document.querySelectorAll('[data-account] .mantine-Skeleton-root').length);
    expect(skeletons).toBe(0);
  });

  it('adds doctors, reports a taken name in the dialog, and removes one at the first press', async () => {
    await tab('Doctors').click();
    for (const name of ['Dr. Sara Nouri', 'Dr. Omar Aziz']) {
      await button('Add').click();
      const field = await $('.mantine-Modal-content input');
      await field.waitForDisplayed({ timeout: 5000 });
      await field.setValue(name);
      await button('Save').click();
      await waitForText('Doctor added successfully');
      await waitForGone('.mantine-Modal-content', 5000);
      await waitForText(name);
    }
    expect(await doctorNames()).toEqual(expect.arrayContaining(['Dr. Sara Nouri', 'Dr. Omar Aziz']));

    await button('Add').click();
    const field = await $('.mantine-Modal-content input');
    await field.waitForDisplayed({ timeout: 5000 });
    await field.setValue('Dr. Sara Nouri');
    await button('Save').click();
    await waitForText('A doctor with this name already exists');
    expect((await doctorNames()).filter((name) => name === 'Dr. Sara Nouri')).toHaveLength(1);
    await browser.keys('Escape');
    await waitForGone('.mantine-Modal-content', 5000);

    await $('button[aria-label="delete Dr. Omar Aziz"]').click();
    await waitForText('Doctor deleted successfully');
    await browser.waitUntil(async () => !(await pageText()).includes('Dr. Omar Aziz'), {
      timeout: 5000,
      timeoutMsg: 'the removed doctor is still listed',
    });
    const names = await doctorNames();
    expect(names).toContain('Dr. Sara Nouri');
    expect(names).not.toContain('Dr. Omar Aziz');
  });

  it('sends the default catalogue again, twice storing it once', async () => {
    await tab('Data and backup').click();
    for (let press = 0; press < 2; press += 1) {
      await button('Perform seed').click();
      await browser.waitUntil(async () => (await button('Perform seed').getAttribute('data-loading')) === null, {
        timeout: 30_000,
        timeoutMsg: 'the seed did not end',
      });
      await browser.waitUntil(async () => (await testCount()) === defaultCatalogueSize, {
        timeout: 30_000,
        timeoutMsg: 'the catalogue was not stored',
      });
    }
    expect(await testCount()).toBe(defaultCatalogueSize);
  });
});

// --- results paper ------------------------------------------------------------------------------

const designer = '[data-paper-designer]';
const field = (name) => $(`${designer} [data-paper-field="${name}"]`);
const brandColor = { hex: '#7048e8', rgb: [112, 72, 232] };
const phone = '+964 770 123 4567';

function xdotool(args) {
  const run = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 10_000 });
  if (run.error || run.status !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${run.error ?? run.stderr}`);
}

// Presses Upload and answers the open dialog as a user does from the keyboard: Escape, or the
// location field (Ctrl+L), the path typed in, Enter.
async function pickTemplate(file) {
  await $(`${designer} [data-paper-upload]`).click();
  let dialog;
  await browser.waitUntil(
    () => {
      [dialog] = windowsTitled('Open File');
      return dialog !== undefined;
    },
    { timeout: 10_000, timeoutMsg: 'the open dialog did not appear' },
  );
  await browser.pause(500);
  if (file === null) {
    xdotool(['windowfocus', '--sync', dialog, 'key', 'Escape']);
  } else {
    xdotool(['windowfocus', '--sync', dialog, 'key', 'ctrl+l']);
    await browser.pause(300);
    xdotool(['type', '--delay', '20', file]);
    await browser.pause(300);
    xdotool(['key', 'Return']);
  }
  await browser.waitUntil(() => windowsTitled('Open File').length === 0, {
    timeout: 10_000,
    timeoutMsg: 'the open dialog did not close',
  });
}

// What a preview ("page" or "designer") draws, measured on its first sheet at full size: its
// text, the colour of the patient block's "Name" label, how far that label is from the sheet's
// top, and the template image when one has loaded.
async function preview(which) {
  return browser.execute((which) => {
    const frame = document.querySelector(`[data-paper-preview="${which}"]`);
    const sheet = frame.querySelector('[data-sheet="1"]');
    const label = [...sheet.querySelectorAll('p')].find((p) => p.textContent === 'Name');
    const scale = sheet.getBoundingClientRect().height / sheet.offsetHeight;
    const template = sheet.querySelector('img[src^="asset:"]');
    return {
      text: sheet.innerText.replace(/\s+/g, ' '),
      labelColor: getComputedStyle(label).color,
      labelTop: Math.round((label.getBoundingClientRect().top - sheet.getBoundingClientRect().top) / scale),
      template: template && template.complete && template.naturalWidth > 0 ? template.getAttribute('src') : null,
    };
  }, which);
}

async function waitForPreview(which, check, message) {
  let last;
  await browser.waitUntil(
    async () => {
      try {
        last = await preview(which);
      } catch (error) {
        last = String(error);
        return false;
      }
      return check(last);
    },
    { timeout: 15_000, timeoutMsg: `${message}; the ${which} preview: ${JSON.stringify(last)}` },
  );
  return last;
}

async function openDesigner() {
  await dismissNotifications();
  await button('Edit').click();
  await $(designer).waitForDisplayed({ timeout: 5000 });
}

async function chooseMode(label) {
  await $(`//*[@data-paper-designer]//label[normalize-space(.)="${label}"]`).click();
}

async function saveDesign() {
  await $(`${designer} button[type="submit"]`).click();
  await waitForText('Successfully update print paper settings');
  await waitForGone(designer, 5000);
}

// Prints the sample from the tab and answers the new PDF once the print window has gone.
const printSample = () => printWith(() => $('[data-print-sample]').click());

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });

// The top of the first word `word` on the PDF's first page, in points.
function pdfWordTop(file, word) {
  const boxes = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-'], { encoding: 'utf8' });
  const found = new RegExp(`<word xMin="[^"]+" yMin="([^"]+)"[^>]*>${word}</word>`).exec(boxes);
  if (!found) throw new Error(`"${word}" is not on the printed page`);
  return Number(found[1]);
}

// How many pixels of the first page, drawn at 72 dpi, are within a small distance of `rgb`.
function pdfPixelsOf(file, rgb) {
  const image = execFileSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', file], { maxBuffer: 64 * 1024 * 1024 });
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(image.subarray(0, 64).toString('latin1'));
  let count = 0;
  for (let at = header[0].length; at + 2 < image.length; at += 3) {
    if (rgb.every((value, i) => Math.abs(image[at + i] - value) <= 24)) count += 1;
  }
  return count;
}

// The pixel sizes ("794x1123") of the images on the PDF's first page.
function pdfImageSizes(file) {
  const list = execFileSync('pdfimages', ['-f', '1', '-l', '1', '-list', file], { encoding: 'utf8' }).trim().split('\n');
  return list.slice(2).map((row) => {
    const [, , , width, height] = row.trim().split(/\s+/);
    return `${width}x${height}`;
  });
}

describe('results paper', () => {
  before(async () => {
    await openSettings();
    await tab('Results paper').click();
    await $('[data-paper-preview="page"]').waitForDisplayed({ timeout: 5000 });
  });

  it('designs the paper with a live preview, saves it, and prints the sample by it', async () => {
    await openDesigner();
    const start = await preview('designer');
    expect(start.labelColor).toBe('rgb(34, 139, 230)');

    await typeInto(await field('name'), 'E2E Laboratory');
    await typeInto(await field('phoneNumber'), phone);
    await waitForPreview('designer', (p) => p.text.includes('E2E Laboratory') && p.text.includes(phone), 'the name and phone are not drawn');

    // The eye hides the phone item and shows it again.
    await $(`${designer} [data-paper-toggle="phoneNumber"]`).click();
    await waitForPreview('designer', (p) => !p.text.includes(phone), 'the hidden phone is still drawn');
    await $(`${designer} [data-paper-toggle="phoneNumber"]`).click();
    await waitForPreview('designer', (p) => p.text.includes(phone), 'the phone did not come back');

    await typeInto(await field('brandColor'), brandColor.hex);
    await browser.keys('Tab');
    await waitForPreview('designer', (p) => p.labelColor === `rgb(${brandColor.rgb.join(', ')})`, 'the brand colour is not drawn');

    // The margin moves the patient block of the layouts without header; the base one ignores it.
    // Measured here rather than at the start, once the header's images have long loaded.
    const base = await preview('designer');
    await chooseMode('Designless');
    const designless = await waitForPreview('designer', (p) => !p.text.includes('E2E Laboratory'), 'the designless layout shows the header');
    await typeInto(await field('margin'), '150');
    await waitForPreview('designer', (p) => p.labelTop === designless.labelTop + 150, 'the margin did not move the patient block');
    await chooseMode('Base');
    await waitForPreview('designer', (p) => p.labelTop === base.labelTop && p.text.includes('E2E Laboratory'), 'the base layout moved');

    // Unsaved, the page's preview and the stored settings are as they were.
    expect((await preview('page')).text).not.toContain('E2E Laboratory');
    await saveDesign();
    const stored = await call('get_print_paper_settings');
    expect(stored).toMatchObject({ name: 'E2E Laboratory', phoneNumber: phone, showPhoneNumber: true, brandColor: brandColor.hex, margin: 150, mode: 'Base' });
    await waitForPreview(
      'page',
      (p) => p.text.includes('E2E Laboratory') && p.text.includes(phone) && p.labelColor === `rgb(${brandColor.rgb.join(', ')})`,
      'the page preview does not show the saved design',
    );

    const file = await printSample();
    const text = pdfText(file);
    for (const expected of ['E2E Laboratory', phone, 'First test', 'Second test', 'Third test', 'Parameter 2', '10 - 20']) {
      expect(text).toContain(expected);
    }
    expect(pdfPixelsOf(file, brandColor.rgb)).toBeGreaterThan(50);
  });

  it('uploads a template image through the open dialog and prints the predesigned layout over it', async () => {
    const folder = process.env.ORU_E2E_SPEC_DIR;
    const image = path.join(folder, 'letterhead.png');
    execFileSync('convert', ['-size', '794x1123', 'xc:#fff3bf', '-fill', '#e03131', '-draw', 'rectangle 0,0 793,80', image]);
    const pdf = path.join(folder, 'letterhead.pdf');
    fs.writeFileSync(pdf, '%PDF-1.4\n%%EOF\n');

    await openDesigner();
    await chooseMode('Predesigned');
    const noTemplate = await waitForPreview('designer', (p) => !p.text.includes('E2E Laboratory'), 'the predesigned layout shows the header');
    expect(noTemplate.template).toBeNull();

    // Cancelled, or a PDF typed in past the image filter: nothing is uploaded.
    await pickTemplate(null);
    await pickTemplate(pdf);
    await browser.pause(1000);
    expect((await call('get_print_paper_settings')).templatePath).toBe('');

    await pickTemplate(image);
    await browser.waitUntil(async () => /print-paper-[0-9a-f-]{36}\.png$/.test((await call('get_print_paper_settings')).templatePath), {
      timeout: 10_000,
      timeoutMsg: 'the template was not stored',
    });
    // Drawn at once, with the form's unsaved layout and margin.
    await waitForPreview('designer', (p) => p.template !== null, 'the template is not drawn in the designer');
    expect((await preview('designer')).labelTop).toBe(noTemplate.labelTop);
    expect(await (await field('margin')).getValue()).toBe('150');
    expect((await preview('page')).template).toBeNull();

    await saveDesign();
    expect((await call('get_print_paper_settings')).mode).toBe('Predesigned');
    await waitForPreview('page', (p) => p.template !== null && !p.text.includes('E2E Laboratory'), 'the page preview does not show the template');

    const file = await printSample();
    const text = pdfText(file);
    expect(text).toContain('First test');
    expect(text).not.toContain('E2E Laboratory');
    expect(text).not.toContain(phone);
    expect(pdfImageSizes(file)).toEqual(['794x1123']);
    // The sheet's 20 px padding and the 150 px margin push the patient block down (px to points).
    expect(pdfWordTop(file, 'Name')).toBeGreaterThan((20 + 150) * 0.75);
    expect(pdfWordTop(file, 'Name')).toBeLessThan((20 + 150 + 120) * 0.75);
  });
});
