// Shared pieces of the platform's tests: a platform on a free port in a temporary data folder,
// requests to it, an independent check of its tokens, and bounded waiting.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { once } from 'node:events';
import { io } from 'socket.io-client';
import { startPlatform } from '../src/platform.js';

export const APP_ORIGIN = 'oru://localhost';

export function makeTempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'oru-platform-test-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// One data folder for every platform a test file starts, so that the key pair is made once
// (making it is most of a start's time); removed when the file ends.
export function sharedDataDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'oru-platform-test-'));
  process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return path.join(dir, 'data');
}

// Starts a platform for the test `t` and stops it when the test ends.
export async function startTestPlatform(t, options = {}) {
  const dataDir = options.dataDir ?? path.join(makeTempDir(t), 'data');
  const platform = await startPlatform({ port: 0, ...options, dataDir });
  t.after(() => platform.close());
  return { ...platform, dataDir };
}

export async function request(base, pathname, { method = 'GET', headers = {}, body } = {}) {
  const res = await fetch(`${base}${pathname}`, {
    method,
    headers,
    body: body === undefined || typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, headers: res.headers, text, json };
}

export async function login(base, username, password) {
  return request(base, '/accounts/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: { username, password, clientType: 'Oru' },
  });
}

export async function control(base, pathname, body, method = body === undefined ? 'GET' : 'POST') {
  return request(base, `/__control/${pathname}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body,
  });
}

// Decodes a compact JWS and checks its RS256 signature against a PEM public key, without the
// platform's own code.
export function inspectToken(token, publicKeyPem) {
  const [header, payload, signature] = token.split('.');
  const decode = (part) => JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
  return {
    header: decode(header),
    claims: decode(payload),
    signatureValid: crypto.verify(
      'RSA-SHA256',
      Buffer.from(`${header}.${payload}`),
      crypto.createPublicKey(publicKeyPem),
      Buffer.from(signature, 'base64url'),
    ),
  };
}

// Polls `probe` until it gives a truthy value; fails after `timeoutMs`.
export async function waitFor(probe, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A doctor's request as the tests send it.
export const REQUEST = {
  patient: { id: 'p-1', name: 'Patient One', gender: 'Female', birthDate: '1990-01-02T00:00:00+00:00' },
  connectionId: 'conn-1',
  tests: ['CBC', 'Glucose'],
};

// A client as the application opens it: polling first, then the WebSocket upgrade.
export function connect(t, url, { origin = APP_ORIGIN, token = '', version = '3.3.13' } = {}) {
  const socket = io(url, {
    query: { token, version },
    extraHeaders: origin === undefined ? {} : { Origin: origin },
    reconnection: false,
    timeout: 20000,
  });
  t.after(() => socket.close());
  return socket;
}

export async function connected(socket) {
  const [outcome] = await Promise.race([once(socket, 'connect'), once(socket, 'connect_error')]);
  return outcome === undefined;
}
