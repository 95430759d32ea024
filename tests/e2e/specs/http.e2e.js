// The HTTP plug-in as the page uses it: requests to the platform inside the application's URL
// scope go out through the host and come back whatever their status; anything outside the scope
// is refused before it is sent.
import { browser, expect } from '@wdio/globals';

import { call, invoke, platformRequests, waitForScreen } from '../support/app.js';
import { demoPassword, demoUser, platformUrl } from '../support/env.js';

const pingsServed = () => platformRequests('GET', '/ping');

describe('the HTTP plug-in', () => {
  before(async () => {
    await waitForScreen('login');
  });

  it('sends requests inside the scope to the platform and hands back every answer', async () => {
    const ping = await call('http:fetch', { method: 'GET', url: `${platformUrl}/ping` });
    expect(ping).toMatchObject({ status: 200, body: 'pong' });

    const login = await call('http:fetch', {
      method: 'POST',
      url: `${platformUrl}/accounts/login`,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: demoUser, password: demoPassword, clientType: 'Oru' }),
    });
    expect(login.status).toBe(200);
    const { token } = JSON.parse(login.body);
    expect(typeof token).toBe('string');

    const profile = await call('http:fetch', {
      method: 'GET',
      url: `${platformUrl}/accounts/profile`,
      headers: { Authorization: `Bearer ${token}` },
    });
    expect(profile.status).toBe(200);
    expect(JSON.parse(profile.body)).toMatchObject({ fullName: 'Demo Laboratory', username: demoUser });

    // A refusal of the platform is an answer like any other, not a failed request.
    const anonymous = await call('http:fetch', { method: 'GET', url: `${platformUrl}/accounts/profile` });
    expect(anonymous.status).toBe(401);
  });

  it('refuses URLs outside the scope without sending them', async () => {
    const outside = [
      'http://127.0.0.1:3000/ping', // the same server, by address instead of by name
      'http://localhost:3001/ping', // another port
      'https://localhost:3000/ping', // another scheme
      'http://demo:secret@localhost:3000/ping', // user information
      'file:///etc/hostname',
    ];
    const before = pingsServed();
    for (const url of outside) {
      expect({ url, answer: await invoke('http:fetch', { method: 'GET', url }) }).toEqual({
        url,
        answer: { ok: false, reason: 'http:fetch refused: the URL is outside the allowed scope' },
      });
    }
    // One request in scope afterwards: the log is up to date and still counts only that one.
    await call('http:fetch', { method: 'GET', url: `${platformUrl}/ping` });
    await browser.waitUntil(() => pingsServed() > before, { timeout: 5000, timeoutMsg: 'the platform logged no ping' });
    expect(pingsServed()).toBe(before + 1);
  });
});
