// The command line as `make run` and the end-to-end tests start it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { login, makeTempDir, request, waitFor } from '../testing/harness.js';

const MAIN = fileURLToPath(new URL('../main.js', import.meta.url));
const EXIT_BOUND_MS = 30000;

function run(t, args, env = {}) {
  const child = spawn(process.execPath, [MAIN, ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => {
    output.stdout += chunk;
  });
  child.stderr.on('data', (chunk) => {
    output.stderr += chunk;
  });
  const exited = once(child, 'exit').then(([code]) => code);
  t.after(() => child.exitCode === null && child.kill());
  return { child, output, exited };
}

async function exitCode(exited) {
  let timer;
  const bound = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('the platform did not stop')), EXIT_BOUND_MS);
  });
  try {
    return await Promise.race([exited, bound]);
  } finally {
    clearTimeout(timer);
  }
}

async function listeningUrl(output) {
  const match = await waitFor(() => /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output.stdout), 'the start');
  return match[1];
}

test('stops after the given number of requests and logs no password, token or body', async (t) => {
  const password = 'cli-Secret-77';
  const dataDir = path.join(makeTempDir(t), 'data');
  const { output, exited } = run(t, ['--port', '0', '--data-dir', dataDir, '--max-requests', '3'], {
    ORU_PLATFORM_DEMO_PASSWORD: password,
  });
  const url = await listeningUrl(output);
  const { token } = (await login(url, 'demo', password)).json;
  assert.equal((await request(url, '/accounts/profile', { headers: { Authorization: `Bearer ${token}` } })).status, 200);
  assert.equal((await request(url, '/ping')).status, 200);
  assert.equal(await exitCode(exited), 0);

  const logged = output.stdout + output.stderr;
  assert.match(logged, /POST \/accounts\/login 200/);
  for (const secret of [password, token, token.split('.')[1], 'clientType']) {
    assert.equal(logged.includes(secret), false);
  }
});

test('stops after the given number of seconds', async (t) => {
  const { output, exited } = run(t, ['--port', '0', '--data-dir', makeTempDir(t), '--max-seconds', '1']);
  await listeningUrl(output);
  assert.equal(await exitCode(exited), 0);
});

test('bad settings end the start with a clear message', async (t) => {
  const dataDir = makeTempDir(t);
  const cases = [
    [['--port', 'abc'], {}, /--port must be a whole number/],
    [['--port', '70000'], {}, /--port must be a whole number/],
    [['--max-requests', '0'], {}, /--max-requests must be a whole number/],
    [['--unknown'], {}, /Unknown option/],
    [[], { ORU_PLATFORM_PORT: '-1' }, /--port must be a whole number/],
    [[], { ORU_PLATFORM_DEMO_PASSWORD: '' }, /must not be empty/],
  ];
  for (const [args, env, message] of cases) {
    const { output, exited } = run(t, ['--data-dir', dataDir, ...args], env);
    assert.equal(await exitCode(exited), 2, args.join(' '));
    assert.match(output.stderr, message);
  }
});

test('a malformed request target is refused and the platform goes on', async (t) => {
  const { output } = run(t, ['--port', '0', '--data-dir', makeTempDir(t)]);
  const url = new URL(await listeningUrl(output));
  const answer = await new Promise((resolve, reject) => {
    const socket = net.connect(Number(url.port), url.hostname, () => {
      socket.end('GET http://[x HTTP/1.1\r\nHost: localhost\r\n\r\n');
    });
    let text = '';
    socket.on('data', (chunk) => {
      text += chunk;
    });
    socket.on('close', () => resolve(text));
    socket.on('error', reject);
  });
  assert.match(answer, /^HTTP\/1\.1 400 /);
  assert.equal((await request(url.origin, '/ping')).status, 200);
});
