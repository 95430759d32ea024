import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { io } from 'socket.io-client';
import { DEFAULT_DEMO_PASSWORD } from '../src/accounts.js';
import { UPDATES_FOLDER } from '../src/updates.js';
import {
  APP_ORIGIN,
  control,
  inspectToken,
  login,
  request,
  startTestPlatform,
  waitFor,
} from '../testing/harness.js';

test('login switches: refuse, expired, foreign-signed, not JSON and empty tokens', async (t) => {
  const platform = await startTestPlatform(t);
  const publicKeyPem = (await request(platform.url, '/auth-public-key')).text;
  const now = Math.floor(Date.now() / 1000);

  await control(platform.url, 'switches', { login: 'refuse' });
  const refused = await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD);
  assert.equal(refused.status, 401);
  assert.equal('token' in refused.json, false);

  await control(platform.url, 'switches', { login: 'expired' });
  const expired = inspectToken((await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).json.token, publicKeyPem);
  assert.ok(expired.signatureValid);
  assert.ok(expired.claims.exp < now - 60, 'expired beyond the leeway of 60 s');
  assert.equal(expired.claims.clientType, 'Oru');

  await control(platform.url, 'switches', { login: 'invalid' });
  const foreign = inspectToken((await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).json.token, publicKeyPem);
  assert.equal(foreign.signatureValid, false);
  assert.ok(foreign.claims.exp > now);

  await control(platform.url, 'switches', { login: 'not-json' });
  const notJson = await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD);
  assert.equal(notJson.status, 200);
  assert.throws(() => JSON.parse(notJson.text));

  await control(platform.url, 'switches', { login: 'empty-token' });
  assert.deepEqual((await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).json, { token: '' });

  await control(platform.url, 'switches', { login: 'ok' });
  const { token } = (await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).json;
  assert.ok(inspectToken(token, publicKeyPem).signatureValid);
  // A wrong password stays wrong whatever the switch says.
  for (const mode of ['expired', 'invalid', 'not-json', 'empty-token']) {
    await control(platform.url, 'switches', { login: mode });
    assert.equal((await login(platform.url, 'demo', 'wrong')).status, 401, mode);
  }
});

test('bad switches are refused and change nothing', async (t) => {
  const platform = await startTestPlatform(t);
  const before = (await control(platform.url, 'state')).json.switches;
  for (const body of [{ login: 'maybe' }, { ackResults: 'no' }, { other: true }, { login: 'refuse', x: 1 }, [], 'x']) {
    assert.equal((await control(platform.url, 'switches', body)).status, 400, JSON.stringify(body));
  }
  assert.deepEqual((await control(platform.url, 'state')).json.switches, before);
});

test('reset restores the switches and forgets the offer and what was received', async (t) => {
  const platform = await startTestPlatform(t);
  fs.writeFileSync(path.join(platform.dataDir, UPDATES_FOLDER, 'p.bin'), 'p');
  const defaults = (await control(platform.url, 'state')).json.switches;
  await control(platform.url, 'switches', { login: 'refuse', ackResults: false, tamperUpdate: true });
  await control(platform.url, 'update', { version: '9.0.0', signature: 's', file: 'p.bin' });
  const socket = io(platform.url, { extraHeaders: { Origin: APP_ORIGIN }, reconnection: false });
  t.after(() => socket.close());
  socket.emit('request-tests-ack', 'c-1');
  await waitFor(
    async () => (await control(platform.url, 'state')).json.received.requestTestsAcks.length === 1,
    'the acknowledgement',
  );

  assert.equal((await control(platform.url, 'reset', {})).status, 204);
  const state = (await control(platform.url, 'state')).json;
  assert.deepEqual(state.switches, defaults);
  assert.equal(state.update, null);
  assert.deepEqual(state.received, { requestTestsAcks: [], testsResults: [] });
  assert.equal(state.connections.length, 1, 'connections stay');
  assert.equal((await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).status, 200);
});

test('the control API refuses web pages and unknown requests', async (t) => {
  const platform = await startTestPlatform(t);
  for (const origin of [APP_ORIGIN, 'http://localhost:3000']) {
    const res = await request(platform.url, '/__control/reset', { method: 'POST', headers: { Origin: origin } });
    assert.equal(res.status, 403, origin);
    const preflight = await request(platform.url, '/__control/reset', {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(preflight.status, 403, origin);
    assert.equal(preflight.headers.get('access-control-allow-origin'), null);
  }
  assert.equal((await control(platform.url, 'nothing')).status, 404);
  assert.equal((await control(platform.url, 'state', {})).status, 404, 'POST state');
  assert.equal((await control(platform.url, 'switches', '{"login":')).status, 400);
});
