import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { DEFAULT_DEMO_PASSWORD } from '../src/accounts.js';
import { PRIVATE_KEY_FILE } from '../src/keys.js';
import { startPlatform } from '../src/platform.js';
import { login, makeTempDir, request } from '../testing/harness.js';

test('the key pair survives a restart, and so do the tokens it signed', async (t) => {
  const dataDir = path.join(makeTempDir(t), 'data');

  const first = await startPlatform({ port: 0, dataDir });
  t.after(() => first.close());
  const firstKey = (await request(first.url, '/auth-public-key')).text;
  const { token } = (await login(first.url, 'demo', DEFAULT_DEMO_PASSWORD)).json;
  await first.close();
  assert.equal(fs.statSync(path.join(dataDir, PRIVATE_KEY_FILE)).mode & 0o777, 0o600);

  const second = await startPlatform({ port: 0, dataDir });
  t.after(() => second.close());
  assert.equal((await request(second.url, '/auth-public-key')).text, firstKey);
  const profile = await request(second.url, '/accounts/profile', {
    headers: { Authorization: `Bearer ${token}` },
  });
  assert.equal(profile.status, 200);
});

test('a damaged private key stops the start and is left as it is', async (t) => {
  const dataDir = makeTempDir(t);
  const keyFile = path.join(dataDir, PRIVATE_KEY_FILE);
  for (const content of ['', 'not a key', '-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n']) {
    fs.writeFileSync(keyFile, content);
    const started = startPlatform({ port: 0, dataDir });
    t.after(() => started.then((platform) => platform.close(), () => {}));
    await assert.rejects(started, (error) => error.message.includes(keyFile));
    assert.equal(fs.readFileSync(keyFile, 'utf8'), content);
  }
});
