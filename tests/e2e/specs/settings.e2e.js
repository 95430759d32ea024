// The settings page on the real application: the language choice, the platform account, the
// referring doctors (a taken name is reported in the dialog) and sending the catalogue again.
import { $, browser, expect } from '@wdio/globals';

import { call, pageText, signIn, testCount, waitForGone, waitForScreen, waitForText } from '../support/app.js';
import { defaultCatalogueSize } from '../support/env.js';
import { openFromNavigation } from '../support/screens.js';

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

  it('switches to Arabic and back, and picking the active language changes nothing', async () => {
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
