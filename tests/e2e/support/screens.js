// Steps the screens' suites share: following a link of the navigation bar, and typing into a
// controlled field.
import { $, browser } from '@wdio/globals';

// Follows a link of the navigation bar, within the same document.
export async function navigateTo(label, pathname) {
  await $(`a[aria-label="${label}"]`).click();
  await browser.waitUntil(async () => (await browser.execute(() => location.pathname)) === pathname, {
    timeout: 5_000,
    timeoutMsg: `the link "${label}" did not lead to ${pathname}`,
  });
}

// Replaces what a controlled field holds by `text`, as typed by the user.
export async function typeInto(element, text) {
  await element.click();
  await browser.keys(['Control', 'a']);
  await browser.keys('Backspace');
  if (text !== '') await element.addValue(text);
}
