// Printouts: the host prints to PDF files in the test file's folder (DESKTOP_PRINT_TO_PDF, set by
// wdio.conf.js) instead of opening the dialog.
import fs from 'node:fs';
import path from 'node:path';

import { browser, expect } from '@wdio/globals';

export const printedDir = () => process.env.DESKTOP_PRINT_TO_PDF;
export const printedFiles = () => fs.readdirSync(printedDir()).filter((f) => f.endsWith('.pdf')).sort();

// Runs `press` (what starts the printout) and answers the path of the one new PDF once the print
// window has gone and the driver is back in the window it started from.
export async function printWith(press, { printTimeout = 30_000, closeTimeout = 10_000 } = {}) {
  const before = printedFiles();
  const main = await browser.getWindowHandle();
  await press();
  let added = [];
  await browser.waitUntil(
    () => {
      added = printedFiles().filter((f) => !before.includes(f));
      return added.length === 1;
    },
    { timeout: printTimeout, timeoutMsg: 'nothing was printed' },
  );
  await browser.waitUntil(async () => (await browser.getWindowHandles()).length === 1, {
    timeout: closeTimeout,
    timeoutMsg: 'the print window did not close',
  });
  expect(await browser.getWindowHandle()).toBe(main);
  return path.join(printedDir(), added[0]);
}
