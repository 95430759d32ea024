// Driving the screens after login: signing in once, moving inside the document the way a link
// does, and filling the component kit's fields by their visible labels. Every wait is bounded.
import { $, $$, browser } from '@wdio/globals';

import { pageText, waitForScreen } from './app.js';
import { demoPassword, demoUser } from './env.js';

// Logs in through the login page unless a session is open already; ends on the home screen.
export async function signIn() {
  if ((await waitForScreen()) === 'app') return;
  await browser.execute(() => {
    window.__e2eBeforeLogin = true;
  });
  await $('input[name="username"]').setValue(demoUser);
  await $('input[name="password"]').setValue(demoPassword);
  await $('button[type="submit"]').click();
  await browser.waitUntil(async () => browser.execute(() => window.__e2eBeforeLogin !== true), {
    timeout: 20_000,
    timeoutMsg: 'the login did not load a new document',
  });
  await waitForScreen('app', { pathname: '/', timeout: 20_000 });
}

// Goes to `path` inside the document, as the application's own links do: no reload, the query
// cache is kept.
export async function go(path) {
  await browser.execute((path) => {
    window.history.pushState({}, '', path);
    window.dispatchEvent(new PopStateEvent('popstate', { state: window.history.state }));
  }, path);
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
// In the small window a notification of the step before may lie over it: then the button is
// pressed from the page, as a click on it would.
export async function clickButton(text, within = 'body') {
  let seen = [];
  let covered = false;
  await browser.waitUntil(
    async () => {
      const found = await browser.execute(
        (text, within) => {
          for (const old of document.querySelectorAll('[data-e2e-click]')) old.removeAttribute('data-e2e-click');
          const buttons = [...document.querySelectorAll(`${within} button`)].filter((b) => b.getClientRects().length > 0);
          const button = buttons.find((b) => b.textContent.trim() === text);
          if (!button) return { names: buttons.map((b) => b.textContent.trim()) };
          button.setAttribute('data-e2e-click', '');
          // Away from the fixed footer at the window's bottom.
          button.scrollIntoView({ block: 'center' });
          const box = button.getBoundingClientRect();
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return { covered: !button.contains(hit) };
        },
        text,
        within,
      );
      if (found.names) {
        seen = found.names;
        return false;
      }
      covered = found.covered;
      return true;
    },
    { timeout: 10_000, interval: 100, timeoutMsg: `no button "${text}" among ${JSON.stringify(seen)}` },
  );
  if (covered) await browser.execute(() => document.querySelector('[data-e2e-click]').click());
  else await $('[data-e2e-click]').click();
}

export async function waitForGone(text, timeout = 10_000) {
  await browser.waitUntil(async () => !(await pageText()).includes(text), {
    timeout,
    interval: 100,
    timeoutMsg: `"${text}" is still shown`,
  });
}

export const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// Waits until the field labelled `label` holds the focus: a form that gives its first field the
// focus when it is shown is ready for typing only then (typing earlier could land elsewhere).
export async function waitForFocus(label) {
  const input = await field(label);
  const id = await input.getAttribute('id');
  await browser.waitUntil(async () => browser.execute((id) => document.activeElement?.id === id, id), {
    timeout: 5_000,
    timeoutMsg: `"${label}" did not take the focus`,
  }).catch(async (e) => {
    console.log('DEBUG focus', id, await browser.execute(() => [document.activeElement?.outerHTML?.slice(0, 200), document.hasFocus()]));
    throw e;
  });
}
