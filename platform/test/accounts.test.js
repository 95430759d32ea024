import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { DEFAULT_DEMO_PASSWORD } from '../src/accounts.js';
import { inspectToken, login, request, startTestPlatform } from '../testing/harness.js';

test('demo accounts sign in and get an RS256 token the application accepts', async (t) => {
  const platform = await startTestPlatform(t);
  const publicKeyPem = (await request(platform.url, '/auth-public-key')).text;
  assert.match(publicKeyPem, /^-----BEGIN PUBLIC KEY-----\n/);

  const userIds = new Set();
  for (const username of ['demo', '07701234567']) {
    const before = Math.floor(Date.now() / 1000);
    const res = await login(platform.url, username, DEFAULT_DEMO_PASSWORD);
    assert.equal(res.status, 200, username);
    const { header, claims, signatureValid } = inspectToken(res.json.token, publicKeyPem);
    assert.equal(header.alg, 'RS256');
    assert.ok(signatureValid, username);
    assert.equal(typeof claims.userId, 'string');
    assert.equal(claims.clientType, 'Oru');
    assert.ok(Number.isInteger(claims.exp) && claims.exp > before + 60, 'exp lies ahead');
    assert.equal('aud' in claims, false);
    userIds.add(claims.userId);

    const auth = { Authorization: `Bearer ${res.json.token}` };
    const profile = await request(platform.url, '/accounts/profile', { headers: auth });
    assert.equal(profile.status, 200);
    assert.deepEqual(Object.keys(profile.json), ['fullName', 'username', 'address']);
    assert.equal(profile.json.username, username);
    const connections = await request(platform.url, '/connections/doctor-oru', { headers: auth });
    assert.equal(connections.status, 200);
    assert.ok(Array.isArray(connections.json));
  }
  assert.equal(userIds.size, 2, 'each account has its own userId');
});

test('bad logins answer JSON without a token', async (t) => {
  const platform = await startTestPlatform(t);
  const json = { 'Content-Type': 'application/json' };
  const cases = [
    ['wrong password', { username: 'demo', password: 'wrong', clientType: 'Oru' }, 401],
    ['unknown account', { username: 'nobody', password: DEFAULT_DEMO_PASSWORD, clientType: 'Oru' }, 401],
    ['name not trimmed', { username: ' demo', password: DEFAULT_DEMO_PASSWORD, clientType: 'Oru' }, 401],
    ['no client type', { username: 'demo', password: DEFAULT_DEMO_PASSWORD }, 400],
    ['other client type', { username: 'demo', password: DEFAULT_DEMO_PASSWORD, clientType: 'Web' }, 400],
    ['password not text', { username: 'demo', password: 1, clientType: 'Oru' }, 400],
    ['body a list', [], 400],
    ['body not JSON', 'username=demo', 400],
  ];
  for (const [name, body, status] of cases) {
    const res = await request(platform.url, '/accounts/login', { method: 'POST', headers: json, body });
    assert.equal(res.status, status, name);
    assert.equal(typeof res.json?.message, 'string', name);
    assert.equal('token' in res.json, false, name);
  }
});

test('profile and connections refuse requests without a valid token', async (t) => {
  const platform = await startTestPlatform(t);
  const { token } = (await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).json;
  const [header, payload, signature] = token.split('.');
  const otherKey = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey;
  const foreignSignature = crypto
    .sign('sha256', Buffer.from(`${header}.${payload}`), otherKey)
    .toString('base64url');
  const changedPayload = Buffer.from(
    JSON.stringify({ ...JSON.parse(Buffer.from(payload, 'base64url')), userId: 'someone-else' }),
  ).toString('base64url');
  const authorizations = {
    'no header': undefined,
    'empty bearer': 'Bearer ',
    'no bearer prefix': token,
    'not a token': 'Bearer word',
    'foreign signature': `Bearer ${header}.${payload}.${foreignSignature}`,
    'changed payload': `Bearer ${header}.${changedPayload}.${signature}`,
  };
  for (const [name, authorization] of Object.entries(authorizations)) {
    const headers = authorization === undefined ? {} : { Authorization: authorization };
    for (const pathname of ['/accounts/profile', '/connections/doctor-oru']) {
      const res = await request(platform.url, pathname, { headers });
      assert.equal(res.status, 401, `${name} ${pathname}`);
    }
  }
});

test('the demo password is a setting and is kept nowhere in the data folder', async (t) => {
  const password = 'another-Secret-42';
  const platform = await startTestPlatform(t, { demoPassword: password });
  assert.equal((await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).status, 401);
  assert.equal((await login(platform.url, 'demo', password)).status, 200);

  const files = fs.readdirSync(platform.dataDir, { recursive: true, withFileTypes: true });
  for (const file of files.filter((entry) => entry.isFile())) {
    const content = fs.readFileSync(path.join(file.parentPath ?? file.path, file.name), 'latin1');
    assert.equal(content.includes(password), false, file.name);
  }
});
