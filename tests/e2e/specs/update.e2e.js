// Self-update from the local platform: a signed package is verified and installed over the
// running executable, and the same process restarts into the replaced file as the new version; a
// package whose bytes do not match its signature changes nothing. The executable replaced is
// always a copy of the build in a folder of this spec file, never build/debug/oru itself; the
// package is build/debug/oru-next, the same application one patch version newer, signed with this
// build folder's update key.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { $, browser, expect } from '@wdio/globals';

import { call, control, invoke, resetPlatform, screen, signIn, waitForScreen, waitForText } from '../support/app.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const launchCopy = path.join(here, '..', 'support', 'launch-copy');
const build = path.dirname(process.env.ORU_E2E_APP);
const nextBuild = path.join(build, 'oru-next');
const signTool = path.join(build, 'desktop', 'desktop-sign');
const secretKey = path.join(build, 'update-key', 'update.key');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function specDir() {
  return process.env.ORU_E2E_SPEC_DIR;
}

function sameBytes(a, b) {
  return fs.readFileSync(a).equals(fs.readFileSync(b));
}

// The package the platform offers: the newer build under `name` in its updates folder, signed
// there; answers the signature in base64, as desktop-sign prints it.
function placeSignedPackage(name, version) {
  const folder = path.join(process.env.ORU_E2E_PLATFORM_DATA, 'updates');
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, name);
  fs.copyFileSync(nextBuild, file);
  const run = spawnSync(signTool, ['sign', secretKey, file, '--version', version], { encoding: 'utf8', timeout: 30_000 });
  if (run.error || run.status !== 0) {
    throw new Error(`desktop-sign failed: ${run.error?.message ?? run.stderr.trim()}`);
  }
  return run.stdout.trim();
}

// A copy of the current build, alone in a fresh folder: the executable an update may replace.
function copyOfBuild(name) {
  const folder = fs.mkdtempSync(path.join(specDir(), `${name}-`));
  const executable = path.join(folder, 'oru');
  fs.copyFileSync(process.env.ORU_E2E_APP, executable);
  fs.chmodSync(executable, 0o755);
  return executable;
}

// Ends the current session and starts `executable` under the driver instead, with --automation.
async function startCopy(executable) {
  const capabilities = { ...browser.requestedCapabilities };
  capabilities['webkitgtk:browserOptions'] = { binary: launchCopy, args: [executable, '--automation'] };
  await browser.reloadSession(capabilities);
  await waitForScreen();
}

function copyPids() {
  try {
    return fs.readFileSync(path.join(specDir(), 'copy-pids'), 'utf8').split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// What /proc says the process runs: its executable's path, " (deleted)" when that file was
// replaced after the image was loaded; '' when the process has ended.
function runningImage(pid) {
  try {
    return fs.readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return '';
  }
}

// The programs' links to the platform's realtime service: their ids and reported versions.
async function connections() {
  const { status, body } = await control('GET', 'state');
  if (status !== 200) throw new Error(`the platform's state answered ${status}`);
  return body.connections;
}

async function connectedVersions() {
  return (await connections()).map((c) => c.version);
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Stops the copies this spec started that still run (the driver does not know a restarted one).
async function stopCopies(folders) {
  const ids = copyPids().filter((pid) => folders.some((f) => runningImage(pid).startsWith(`${f}/`)));
  for (const pid of ids) process.kill(pid, 'SIGTERM');
  const deadline = Date.now() + 5000;
  while (ids.some(isAlive) && Date.now() < deadline) await sleep(100);
  for (const pid of ids.filter(isAlive)) process.kill(pid, 'SIGKILL');
}

describe('the self-update', () => {
  let currentVersion;
  let nextVersion;
  const folders = [];

  before(async () => {
    for (const file of [nextBuild, signTool, secretKey]) {
      if (!fs.existsSync(file)) {
        throw new Error(`${file} is missing: build everything first (cmake --build --preset debug)`);
      }
    }
    await waitForScreen();
    currentVersion = await call('app:version');
    // The newer build is one patch version up (CMakeLists.txt, oru-next).
    const [major, minor, patch] = currentVersion.split('.').map(Number);
    nextVersion = `${major}.${minor}.${patch + 1}`;

    await resetPlatform();
    const signature = placeSignedPackage(`oru-${nextVersion}`, nextVersion);
    const offer = await control('POST', 'update', {
      version: nextVersion,
      notes: 'Faster reports',
      signature,
      file: `oru-${nextVersion}`,
    });
    expect(offer.status).toBe(200);
  });

  after(async () => {
    await resetPlatform();
    await stopCopies(folders);
  });

  it('installs a signed update over the executable and restarts into the new version', async () => {
    const executable = copyOfBuild('signed');
    folders.push(path.dirname(executable));
    await startCopy(executable);
    expect(await call('app:version')).toBe(currentVersion);

    const offer = await call('updater:check');
    expect(offer).toEqual(
      expect.objectContaining({ available: true, version: nextVersion, currentVersion, notes: 'Faster reports' }),
    );

    expect(await invoke('updater:install')).toEqual({ ok: true, value: null });
    expect(sameBytes(executable, nextBuild)).toBe(true);
    expect(fs.statSync(executable).mode & 0o777).toBe(0o755);
    // Nothing left beside it: the new file was renamed over the executable.
    expect(fs.readdirSync(path.dirname(executable))).toEqual(['oru']);

    // The running process still has the old image, whose file was renamed over.
    const [pid] = copyPids().filter((id) => runningImage(id).startsWith(executable));
    expect(runningImage(pid)).toBe(`${executable} (deleted)`);
    // The page goes away with the process image, so the call is made once this script has
    // answered, and nobody waits for its answer. The restarted program opens its realtime link
    // to the platform with its version, which the platform lists among its connections.
    await browser.execute(() => {
      setTimeout(() => window.__DESKTOP__.invoke('process:restart').catch(() => {}), 200);
    });
    try {
      const deadline = Date.now() + 15_000;
      let versions = await connectedVersions();
      while (!versions.includes(nextVersion) && Date.now() < deadline) {
        await sleep(100);
        versions = await connectedVersions();
      }
      expect(versions).toContain(nextVersion);
      // The same process now runs the replaced file, not the image it started with.
      expect(isAlive(pid)).toBe(true);
      expect(runningImage(pid)).toBe(executable);
    } finally {
      // The restarted process is no longer the driver's; left running, it would get in the way
      // of the next session.
      await stopCopies(folders);
    }
  });

  it('offers the update in the footer; a click installs it and the program comes back as the new version', async () => {
    const executable = copyOfBuild('footer');
    folders.push(path.dirname(executable));
    await startCopy(executable);
    await signIn();
    // The program the test before restarted has been stopped, but the platform may list its
    // link until its ping times out (a link still polling over HTTP has no socket whose closing
    // would tell): only a link that was not there before the click counts.
    const before = new Set((await connections()).map((c) => c.id));
    await waitForText(`Update to version ${nextVersion}`);
    const [pid] = copyPids().filter((id) => runningImage(id).startsWith(executable));
    // The click's answer may be lost with the page the restart ends.
    await $('footer').$(`button=Update to version ${nextVersion}`).click().catch(() => undefined);
    try {
      const deadline = Date.now() + 20_000;
      const newVersions = async () =>
        (await connections()).filter((c) => !before.has(c.id)).map((c) => c.version);
      let versions = await newVersions();
      while (!versions.includes(nextVersion) && Date.now() < deadline) {
        await sleep(100);
        versions = await newVersions();
      }
      expect(versions).toContain(nextVersion);
      expect(sameBytes(executable, nextBuild)).toBe(true);
      expect(isAlive(pid)).toBe(true);
      expect(runningImage(pid)).toBe(executable);
    } finally {
      await stopCopies(folders);
    }
  });

  it('refuses a package that does not match its signature and changes nothing', async () => {
    const executable = copyOfBuild('tampered');
    folders.push(path.dirname(executable));
    const original = fs.readFileSync(executable);
    await startCopy(executable);

    const { status } = await control('POST', 'switches', { tamperUpdate: true });
    expect(status).toBe(200);
    expect(await call('updater:check')).toEqual(expect.objectContaining({ available: true, version: nextVersion }));

    const answer = await invoke('updater:install');
    expect(answer.ok).toBe(false);
    expect(answer.reason).toMatch(/signature/i);

    expect(fs.readFileSync(executable).equals(original)).toBe(true);
    expect(fs.readdirSync(path.dirname(executable))).toEqual(['oru']);
    const [pid] = copyPids().filter((id) => runningImage(id).startsWith(executable));
    expect(runningImage(pid)).toBe(executable);
    expect(await call('app:version')).toBe(currentVersion);
  });

  it('says so when the footer\'s installation fails, and keeps the offer', async () => {
    const executable = copyOfBuild('footer-tampered');
    folders.push(path.dirname(executable));
    const original = fs.readFileSync(executable);
    expect((await control('POST', 'switches', { tamperUpdate: true })).status).toBe(200);
    await startCopy(executable);
    if ((await screen()) !== 'app') await signIn();

    await waitForText(`Update to version ${nextVersion}`);
    const offer = () => $('footer').$(`button=Update to version ${nextVersion}`);
    await (await offer()).click();
    await waitForText('The action could not be completed', 20_000);

    // Nothing replaced, no restart: the same page, the offer usable again.
    await browser.waitUntil(async () => (await offer()).isEnabled(), { timeoutMsg: 'the offer stayed disabled' });
    expect(fs.readFileSync(executable).equals(original)).toBe(true);
    expect(await call('app:version')).toBe(currentVersion);
  });
});
