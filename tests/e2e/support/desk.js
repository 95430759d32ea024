// Driving the screens after login: moving inside the document the way a link does, and filling
// the component kit's fields by their visible labels. Every wait is bounded.
import { $, $$, browser } from '@wdio/globals';

// Goes to `path` inside the document, as the application's own links do: no reload, the query
// cache is kept; each visit is a new history entry with a key of its own.
export async function go(path) {
  await browser.execute((path) => {
    window.history.pushState({ usr: null, key: Math.random().toString(36).slice(2, 10) }, '', path);
    window.dispatchEvent(new PopStateEvent('popstate', { state: window.history.state }));
  }, path);
}

// Waits until the document is at `path` and its screen `screen` is drawn.
export async function waitForScreenAt(path, screen, timeout = 10_000) {
  await browser.waitUntil(
    async () =>
      browser.execute(
        (path, screen) => location.pathname === path && document.querySelector(`[data-screen="${screen}"]`) !== null,
        path,
        screen,
      ),
    { timeout, interval: 100, timeoutMsg: `the screen ${screen} did not show at ${path}` },
  );
}

export async function location() {
  return browser.execute(() => location.pathname + location.search);
}

export async function waitForLocation(test, what, timeout = 10_000) {
  let at = '';
  await browser.waitUntil(
    async () => {
      at = await location();
      return test(at);
    },
    { timeout, interval: 100, timeoutMsg: `expected ${what}, the document is at ${at}` },
  );
  return at;
}

// The input a visible label names.
export async function field(label) {
  const id = await browser.waitUntil(
    () =>
      browser.execute((label) => {
        const found = [...document.querySelectorAll('label')].find((l) => l.textContent.replace('*', '').trim() === label);
        return found ? found.htmlFor : false;
      }, label),
    { timeout: 10_000, timeoutMsg: `no field labelled "${label}"` },
  );
  return $(`[id="${id}"]`);
}

// Replaces what a text field holds by typing, as a user does.
export async function typeInto(label, text) {
  const input = await field(label);
  await input.click();
  await browser.keys(['Control', 'a']);
  await browser.keys(['Backspace']);
  if (text !== '') await input.addValue(text);
}

// Picks `choice` in the select labelled `label`.
export async function choose(label, choice) {
  await (await field(label)).click();
  let option;
  await browser.waitUntil(
    async () => {
      for (const candidate of await $$('[role="option"]')) {
        if ((await candidate.getText()).trim() === choice && (await candidate.isDisplayed())) {
          option = candidate;
          return true;
        }
      }
      return false;
    },
    { timeout: 5_000, timeoutMsg: `no choice "${choice}" in ${label}` },
  );
  await option.click();
}

// What a field shows: an input's value, or the text of a picker button (Birth date).
export async function valueOf(label) {
  const element = await field(label);
  if ((await element.getTagName()).toLowerCase() === 'button') return (await element.getText()).trim();
  return element.getValue();
}

// Clicks the shown button that reads `text` (inside the element `within` selects, if given).
// Notifications slide in over the bottom of the small window and close by themselves after a
// few seconds: the click waits until none is shown, so it cannot land on one.
export async function clickButton(text, within = 'body') {
  let seen = [];
  await browser.waitUntil(
    async () => {
      const found = await browser.execute(
        (text, within) => {
          for (const old of document.querySelectorAll('[data-e2e-click]')) old.removeAttribute('data-e2e-click');
          const buttons = [...document.querySelectorAll(`${within} button`)].filter((b) => b.getClientRects().length > 0);
          const button = buttons.find((b) => b.textContent.trim() === text);
          if (!button) return buttons.map((b) => b.textContent.trim());
          if (document.querySelector('.mantine-Notification-root')) return ['(waiting for the notifications to close)'];
          button.setAttribute('data-e2e-click', '');
          // Away from the fixed footer at the window's bottom.
          button.scrollIntoView({ block: 'center' });
          return true;
        },
        text,
        within,
      );
      if (found === true) return true;
      seen = found;
      return false;
    },
    { timeout: 15_000, interval: 100, timeoutMsg: `no button "${text}" among ${JSON.stringify(seen)}` },
  );
  await $('[data-e2e-click]').click();
}

export const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
