// The end-to-end run: the real application driven through WebKitWebDriver.
//
// scripts/e2e sets the scene and is the way to run this: a display (Xvfb), a private session
// bus with an unlocked keyring, the local platform on 127.0.0.1:3000 and a scratch folder. Here
// each spec file gets a fresh start of its own: its own WebKitWebDriver, its own data, cache and
// config folders, and no session token left in the keyring by an earlier file. Spec files run
// one after the other: they share the platform (its switches are global) and the display.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { appIdentifier, credentialService } from './support/env.js';

const here = path.dirname(fileURLToPath(import.meta.url));

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the suites through scripts/e2e`);
  return value;
}

const scratch = required('ORU_E2E_SCRATCH');
required('ORU_E2E_APP');
required('DISPLAY');
required('DBUS_SESSION_BUS_ADDRESS');

const DRIVER_START_MS = 10_000;
const STOP_GRACE_MS = 5_000;

let driver = null;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForDriver(port, child) {
  const deadline = Date.now() + DRIVER_START_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended at start (status ${child.exitCode})`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`, { signal: AbortSignal.timeout(1000) });
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error(`WebKitWebDriver did not answer on port ${port} within ${DRIVER_START_MS} ms`);
}

function exited(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return Promise.race([new Promise((resolve) => child.once('exit', () => resolve(true))), sleep(ms).then(() => false)]);
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The application copies this spec file started, still running (a crashed session, a driver
// that did not close them). Checked by their command line, so a reused id is left alone.
function leftoverApps(specDir) {
  let ids = [];
  try {
    ids = fs.readFileSync(path.join(specDir, 'app-pids'), 'utf8').split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
  const app = process.env.ORU_E2E_APP;
  return ids.filter((pid) => {
    try {
      return isAlive(pid) && fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === app;
    } catch {
      return false;
    }
  });
}

async function stopApps(specDir) {
  const ids = leftoverApps(specDir);
  for (const pid of ids) process.kill(pid, 'SIGTERM');
  const deadline = Date.now() + STOP_GRACE_MS;
  while (ids.some(isAlive) && Date.now() < deadline) await sleep(100);
  for (const pid of ids.filter(isAlive)) process.kill(pid, 'SIGKILL');
}

// A fresh start for one spec file: its folders, no stored token, its own driver on a free port.
async function prepareSpecFile(cfg, capabilities, specs) {
  const name = path.basename(fileURLToPath(specs[0])).replace(/\.e2e\.js$/, '');
  const specDir = fs.mkdtempSync(path.join(scratch, `${name}-`));
  for (const [variable, folder] of [
    ['XDG_DATA_HOME', 'data'],
    ['XDG_CACHE_HOME', 'cache'],
    ['XDG_CONFIG_HOME', 'config'],
  ]) {
    process.env[variable] = path.join(specDir, folder);
    fs.mkdirSync(process.env[variable], { mode: 0o700 });
  }
  process.env.ORU_E2E_SPEC_DIR = specDir;
  // A data folder to start from (the benchmarks' data set, bench/screens): copied, so that what
  // the run writes stays in the run.
  const seed = process.env.ORU_E2E_SEED_DATA;
  if (seed) {
    const copied = spawnSync('cp', ['-a', '--reflink=auto', seed, path.join(process.env.XDG_DATA_HOME, appIdentifier)], { encoding: 'utf8' });
    if (copied.error || copied.status !== 0) throw new Error(`could not copy the data folder ${seed}: ${copied.error ?? copied.stderr}`);
  }
  // Printouts go to PDF files in the test run's folder instead of the print dialog.
  process.env.DESKTOP_PRINT_TO_PDF = path.join(specDir, 'printed');
  fs.mkdirSync(process.env.DESKTOP_PRINT_TO_PDF);

  // The keyring outlives spec files: a token an earlier file stored must not log this one in.
  // secret-tool ends with status 1 when there was nothing to clear.
  const cleared = spawnSync('secret-tool', ['clear', 'service', credentialService], {
    encoding: 'utf8',
    timeout: 10_000,
  });
  if (cleared.error || cleared.status > 1 || cleared.stderr.trim() !== '') {
    throw new Error(`could not clear the session token from the keyring: ${cleared.error ?? cleared.stderr}`);
  }

  const port = await freePort();
  const log = fs.openSync(path.join(specDir, 'driver.log'), 'a');
  driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', log, log], env: process.env });
  fs.closeSync(log);
  await waitForDriver(port, driver);
  // Connection details given in the capabilities win over the configuration's.
  for (const target of [cfg, capabilities]) {
    target.hostname = '127.0.0.1';
    target.port = port;
  }
}

export const config = {
  runner: 'local',
  specs: ['./specs/*.e2e.js'],
  maxInstances: 1,
  capabilities: [
    {
      // WebKitWebDriver speaks classic WebDriver only.
      'wdio:enforceWebDriverClassic': true,
      'webkitgtk:browserOptions': {
        binary: path.join(here, 'support', 'launch-app'),
        args: ['--automation'],
      },
    },
  ],
  logLevel: 'error',
  outputDir: path.join(scratch, 'wdio-logs'),
  bail: 0,
  waitforTimeout: 10_000,
  waitforInterval: 100,
  connectionRetryTimeout: 30_000,
  connectionRetryCount: 1,
  specFileRetries: 0,
  framework: 'mocha',
  reporters: [['spec', { showPreface: false }]],
  mochaOpts: { ui: 'bdd', timeout: 60_000 },

  // Runs in the test file's own worker process, before its first session. The runner only logs
  // a failure here and then fails to connect, so the reason is printed where it is seen.
  async beforeSession(cfg, capabilities, specs) {
    try {
      await prepareSpecFile(cfg, capabilities, specs);
    } catch (error) {
      console.error(`e2e: could not prepare ${specs[0]}: ${error.message}`);
      throw error;
    }
  },

  async afterSession() {
    if (driver) {
      driver.kill('SIGTERM');
      if (!(await exited(driver, STOP_GRACE_MS))) driver.kill('SIGKILL');
      driver = null;
    }
    await stopApps(process.env.ORU_E2E_SPEC_DIR);
  },
};
