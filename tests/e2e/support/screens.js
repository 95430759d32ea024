// Moving around the routed application as a user does, and reading its paged tables.
import { $, browser } from '@wdio/globals';

// Opens a screen through its entry in the navigation bar (by its label) and waits for its path.
export async function openFromNavigation(label, pathname) {
  await $(`a[aria-label="${label}"]`).click();
  await browser.waitUntil(async () => (await browser.execute(() => location.pathname)) === pathname, {
    timeout: 5000,
    timeoutMsg: `the navigation did not reach ${pathname}`,
  });
}

// The texts of the rows of the page's data table, one string a row, whitespace folded.
export async function tableRows() {
  return browser.execute(() =>
    [...document.querySelectorAll('.mantine-datatable tbody tr.mantine-datatable-row')].map((row) => row.innerText.replace(/\s+/g, ' ').trim()),
  );
}

// The paging strip's text ("1 - 20 / 45" or "No records").
export async function pagingText() {
  return browser.execute(() => {
    const strip = document.querySelector('.mantine-datatable-pagination-text');
    return strip ? strip.textContent.trim() : '';
  });
}

export async function waitForPaging(expected, timeout = 10_000) {
  let last = '';
  try {
    await browser.waitUntil(
      async () => {
        last = await pagingText();
        return last === expected;
      },
      { timeout, interval: 100 },
    );
  } catch {
    // A slow read can outlast the time-out while the strip already shows the text: read it once
    // more before calling it a failure.
    last = await pagingText();
    if (last === expected) return;
    const at = await browser.execute(() => location.pathname);
    throw new Error(`the paging strip at ${at} did not read "${expected}", last: "${last}"`);
  }
}

// Chooses a page in the data table's paging control.
export async function choosePage(number) {
  const control = await $(`//button[contains(@class, "mantine-datatable-pagination-pages-control") and normalize-space(.)="${number}"]`);
  await clickInView(control);
}

// Clicks an element after scrolling it to the middle of the view, clear of the fixed footer.
export async function clickInView(element) {
  await element.scrollIntoView({ block: 'center' });
  await element.click();
}

// Replaces what a controlled field holds by `text`, as typed by the user.
export async function typeInto(element, text) {
  await element.click();
  await browser.keys(['Control', 'a']);
  await browser.keys('Backspace');
  if (text !== '') await element.addValue(text);
}
