import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { UPDATES_FOLDER, compareVersions, parseVersion } from '../src/updates.js';
import { control, request, startTestPlatform } from '../testing/harness.js';

const OFFER = { version: '3.3.14', notes: 'Fixes', signature: 'c2lnbmF0dXJl', file: 'oru-3.3.14.tar.gz' };

async function platformWithPackage(t) {
  const platform = await startTestPlatform(t);
  const bytes = Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7) & 0xff));
  fs.writeFileSync(path.join(platform.dataDir, UPDATES_FOLDER, OFFER.file), bytes);
  return { platform, bytes };
}

test('the update check answers 204 until an offer newer than the running version exists', async (t) => {
  const { platform, bytes } = await platformWithPackage(t);
  const check = (version) => request(platform.url, `/updates/Oru/linux/x86_64/${version}`);
  assert.equal((await check('3.3.13')).status, 204);

  assert.equal((await control(platform.url, 'update', OFFER)).status, 200);
  const offered = await check('3.3.13');
  assert.equal(offered.status, 200);
  assert.deepEqual(Object.keys(offered.json), ['version', 'notes', 'url', 'signature']);
  assert.equal(offered.json.version, OFFER.version);
  assert.equal(offered.json.notes, OFFER.notes);
  assert.equal(offered.json.signature, OFFER.signature);
  assert.equal(offered.json.url, `http://localhost:${platform.port}/update-packages/${OFFER.file}`);
  const download = await fetch(`${platform.url}/update-packages/${OFFER.file}`);
  assert.equal(download.status, 200);
  assert.deepEqual(Buffer.from(await download.arrayBuffer()), bytes);

  for (const version of ['3.3.14', '3.4.0', '3.3.14+build.7']) {
    assert.equal((await check(version)).status, 204, version);
  }
  assert.equal((await check('3.3.14-rc.1')).status, 200, 'a pre-release comes before its release');

  assert.equal((await control(platform.url, 'update', undefined, 'DELETE')).status, 204);
  assert.equal((await check('3.3.13')).status, 204);
  assert.equal((await request(platform.url, `/update-packages/${OFFER.file}`)).status, 404);
});

test('a tampered package differs from the signed one in one byte', async (t) => {
  const { platform, bytes } = await platformWithPackage(t);
  await control(platform.url, 'update', OFFER);
  await control(platform.url, 'switches', { tamperUpdate: true });
  const served = Buffer.from(await (await fetch(`${platform.url}/update-packages/${OFFER.file}`)).arrayBuffer());
  assert.equal(served.length, bytes.length);
  assert.equal(served.filter((byte, i) => byte !== bytes[i]).length, 1);
});

test('bad offers and bad check paths are refused', async (t) => {
  const { platform } = await platformWithPackage(t);
  fs.writeFileSync(path.join(platform.dataDir, 'outside.bin'), 'x');
  const badOffers = {
    'path in file name': { ...OFFER, file: '../outside.bin' },
    'sub-folder': { ...OFFER, file: 'a/b' },
    'hidden file': { ...OFFER, file: '.hidden' },
    'missing package': { ...OFFER, file: 'nothing.tar.gz' },
    'the folder itself': { ...OFFER, file: '.' },
    'bad version': { ...OFFER, version: '3.3' },
    'no signature': { ...OFFER, signature: '' },
    'notes not text': { ...OFFER, notes: 5 },
  };
  for (const [name, offer] of Object.entries(badOffers)) {
    assert.equal((await control(platform.url, 'update', offer)).status, 400, name);
  }
  assert.equal((await control(platform.url, 'state')).json.update, null);

  await control(platform.url, 'update', OFFER);
  for (const pathname of ['/updates/Oru/linux/x86_64/latest', '/updates/Oru/linux/x86_64/3.3', '/updates/Oru/linux/x86%2F64/1.0.0']) {
    assert.equal((await request(platform.url, pathname)).status, 400, pathname);
  }
  assert.equal((await request(platform.url, '/update-packages/outside.bin')).status, 404);
  assert.equal((await request(platform.url, '/update-packages/..%2Foutside.bin')).status, 404);
});

test('versions follow semantic-version precedence', () => {
  const ascending = [
    '1.0.0-alpha',
    '1.0.0-alpha.1',
    '1.0.0-alpha.beta',
    '1.0.0-beta',
    '1.0.0-beta.2',
    '1.0.0-beta.11',
    '1.0.0-rc.1',
    '1.0.0',
    '1.0.1',
    '1.9.0',
    '1.10.0',
    '2.0.0',
  ];
  for (let i = 0; i + 1 < ascending.length; i += 1) {
    const [lower, higher] = [parseVersion(ascending[i]), parseVersion(ascending[i + 1])];
    assert.ok(compareVersions(lower, higher) < 0, `${ascending[i]} < ${ascending[i + 1]}`);
    assert.ok(compareVersions(higher, lower) > 0, `${ascending[i + 1]} > ${ascending[i]}`);
  }
  assert.equal(compareVersions(parseVersion('1.0.0+a'), parseVersion('1.0.0+b')), 0);
  for (const text of ['1.0', '01.0.0', '1.0.0-', 'v1.0.0', '']) assert.equal(parseVersion(text), null, text);
});
