// The help page on the real application: the version, the support number kept left to right in
// Arabic too, and the demo-video dialog, which opens and closes with no network to load from.
import { $, browser, expect } from '@wdio/globals';

import { call, pageText, signIn, waitForGone, waitForScreen, waitForText } from '../support/app.js';
import { openFromNavigation } from '../support/screens.js';

const supportNumber = '+1 555 0100';
const videosUrl = 'https://video.example.org/embed/quorvantis-oru-demos';

async function openHelp(label) {
  await openFromNavigation(label, '/help');
  await $('[data-screen="help"]').waitForExist({ timeout: 5000 });
}

describe('help page', () => {
  before(async () => {
    await signIn();
  });

  after(async () => {
    await call('set_locale', { locale: 'en' });
  });

  it('shows the version and the support number', async () => {
    await openHelp('Help');
    const version = await call('app:version');
    await waitForText(`v${version}`);
    const text = await pageText();
    expect(text).toContain("We're here to help you");
    expect(text).toContain(supportNumber);
    expect(text).toContain('Frequently asked questions');
    await $('//button[normalize-space(.)="Is Quorvantis oru free?"]').click();
    await waitForText('Yes, Quorvantis oru is free.');
  });

  it('lets only the demo-video address into a frame', async () => {
    const policy = await browser.execute(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute('content'),
    );
    const frameSources = policy
      .split(';')
      .map((part) => part.trim().split(/\s+/))
      .filter(([name]) => name === 'frame-src');
    expect(frameSources).toEqual([['frame-src', videosUrl]]);
  });

  it('opens the video dialog with its loading overlay and closes it, with no network', async () => {
    await $('//button[normalize-space(.)="Quorvantis Oru demos"]').click();
    const frame = await $('[data-video-dialog] iframe');
    await frame.waitForExist({ timeout: 5000 });
    expect(await frame.getAttribute('src')).toBe(videosUrl);
    expect(await frame.getAttribute('title')).toBe('Quorvantis Oru Demo Videos');
    await browser.keys('Escape');
    await waitForGone('[data-video-dialog]', 5000);

    // Each opening makes a new frame; a click outside closes it too.
    await $('//button[normalize-space(.)="Quorvantis Oru demos"]').click();
    await $('[data-video-dialog] iframe').waitForExist({ timeout: 5000 });
    await browser.execute(() => {
      const overlay = document.querySelector('.mantine-Modal-overlay');
      overlay.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      overlay.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      overlay.click();
    });
    await waitForGone('[data-video-dialog]', 5000);
  });

  it('keeps the support number left to right in Arabic', async () => {
    await call('set_locale', { locale: 'ar' });
    await browser.execute(() => window.location.reload());
    await waitForScreen('app');
    await openHelp('المساعدة');
    await waitForText('نحن هنا لمساعدتك');
    const number = await browser.execute(() => {
      const element = document.querySelector('[data-support-phone]');
      return { text: element.textContent, direction: getComputedStyle(element).direction, page: document.documentElement.dir };
    });
    expect(number).toEqual({ text: supportNumber, direction: 'ltr', page: 'rtl' });
  });
});
