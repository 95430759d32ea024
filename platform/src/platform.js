// The local platform: the HTTP API and realtime link the application talks to (accounts,
// public key, profile, doctor connections, updates), and a control API for tests.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import { makeAccounts, DEFAULT_DEMO_PASSWORD } from './accounts.js';
import { CONTROL_PREFIX, defaultSwitches, handleControl } from './control.js';
import { HttpError, readJsonBody, sendJson, sendStatus } from './http_util.js';
import { loadOrCreateKeyPair } from './keys.js';
import { APP_ORIGIN, attachRealtime } from './realtime.js';
import { claimsOfRequest, nowSeconds, signToken } from './tokens.js';
import { PACKAGE_PATH, makeUpdateService } from './updates.js';

export const DEFAULT_PORT = 3000;
const HOST = '127.0.0.1';
const TOKEN_LIFETIME_SECONDS = 24 * 60 * 60;
// Far beyond the application's 60 s leeway, so an "expired" token is expired at once.
const EXPIRED_AGE_SECONDS = 60 * 60;
const PREFLIGHT_HEADERS = ['authorization', 'content-type'];
const PREFLIGHT_METHODS = ['GET', 'POST'];

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isPreflightAllowed(req) {
  const asked = (req.headers['access-control-request-headers'] ?? '')
    .split(',')
    .map((name) => name.trim().toLowerCase())
    .filter((name) => name !== '');
  return (
    req.headers.origin === APP_ORIGIN &&
    PREFLIGHT_METHODS.includes(req.headers['access-control-request-method']) &&
    asked.every((name) => PREFLIGHT_HEADERS.includes(name))
  );
}

function answerPreflight(req, res) {
  if (!isPreflightAllowed(req)) throw new HttpError(403, 'Cross-origin request refused');
  res.writeHead(204, {
    'Access-Control-Allow-Origin': APP_ORIGIN,
    'Access-Control-Allow-Methods': PREFLIGHT_METHODS.join(', '),
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Max-Age': '600',
  });
  res.end();
}

/**
 * Starts the platform and resolves once it listens.
 * options: dataDir (required), port (default 3000; 0 picks a free one), demoPassword,
 * maxRequests and maxSeconds (stop after that many API requests or seconds), log (a function
 * taking one line; nothing it is given holds a password, a token or a body).
 * Resolves to {port, url, close(), closed}; `closed` settles when the platform has stopped.
 */
export async function startPlatform(options) {
  const {
    dataDir,
    port = DEFAULT_PORT,
    demoPassword = DEFAULT_DEMO_PASSWORD,
    maxRequests,
    maxSeconds,
    log = () => {},
  } = options;
  if (!dataDir) throw new Error('A data folder is needed');
  if (typeof demoPassword !== 'string' || demoPassword === '') {
    throw new Error('The demo password must be a non-empty text');
  }

  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const keys = loadOrCreateKeyPair(dataDir);
  const accounts = await makeAccounts(demoPassword);
  const updates = makeUpdateService(dataDir);
  const switches = defaultSwitches();
  let strangerKey = null;
  let publicOrigin = '';

  async function login(req, res) {
    const body = await readJsonBody(req);
    if (!isObject(body) || typeof body.username !== 'string' || typeof body.password !== 'string') {
      throw new HttpError(400, 'Expected {username, password, clientType}');
    }
    if (body.clientType !== 'Oru') throw new HttpError(400, 'Unknown client type');
    const account = switches.login === 'refuse' ? null : await accounts.signIn(body.username, body.password);
    if (!account) throw new HttpError(401, 'Invalid username or password');
    if (switches.login === 'not-json') {
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Welcome!');
      return;
    }
    if (switches.login === 'empty-token') return sendJson(res, 200, { token: '' });
    const now = nowSeconds();
    let signingKey = keys.privateKey;
    if (switches.login === 'invalid') {
      strangerKey ??= crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey;
      signingKey = strangerKey;
    }
    const exp = switches.login === 'expired' ? now - EXPIRED_AGE_SECONDS : now + TOKEN_LIFETIME_SECONDS;
    const token = signToken({ userId: account.userId, clientType: body.clientType, iat: now, exp }, signingKey);
    sendJson(res, 200, { token });
  }

  function signedInAccount(req) {
    const claims = claimsOfRequest(req, keys.publicKey);
    const account = claims && accounts.byUserId(claims.userId);
    if (!account) throw new HttpError(401, 'Unauthorized');
    return account;
  }

  async function route(req, res, url) {
    const { pathname } = url;
    if (pathname.startsWith(CONTROL_PREFIX)) {
      return handleControl(req, res, url, { switches, realtime, updates });
    }
    if (req.method === 'OPTIONS') return answerPreflight(req, res);
    if (req.headers.origin !== undefined && req.headers.origin !== APP_ORIGIN) {
      throw new HttpError(403, 'Cross-origin request refused');
    }
    // From here on the page may read every answer, refusals included.
    if (req.headers.origin === APP_ORIGIN) res.setHeader('Access-Control-Allow-Origin', APP_ORIGIN);
    const key = `${req.method} ${pathname}`;
    if (key === 'GET /ping') {
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
      return res.end('pong');
    }
    if (key === 'GET /auth-public-key') {
      res.writeHead(200, { 'Content-Type': 'application/x-pem-file' });
      return res.end(keys.publicKeyPem);
    }
    if (key === 'POST /accounts/login') return login(req, res);
    if (key === 'GET /accounts/profile') {
      const account = signedInAccount(req);
      return sendJson(res, 200, {
        fullName: account.fullName,
        username: account.username,
        address: account.address,
      });
    }
    if (key === 'GET /connections/doctor-oru') {
      return sendJson(res, 200, signedInAccount(req).connections);
    }
    const segments = pathname.split('/');
    if (req.method === 'GET' && segments.length === 6 && segments[1] === 'updates' && segments[2] === 'Oru') {
      const answer = updates.check(segments[3], segments[4], segments[5], publicOrigin);
      return answer ? sendJson(res, 200, answer) : sendStatus(res, 204);
    }
    if (req.method === 'GET' && pathname.startsWith(PACKAGE_PATH)) {
      const bytes = updates.packageBytes(pathname.slice(PACKAGE_PATH.length), switches.tamperUpdate);
      if (!bytes) throw new HttpError(404, 'No such package');
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
      return res.end(bytes);
    }
    throw new HttpError(404, 'Not found');
  }

  let handled = 0;
  let stopping = false;
  let stopTimer = null;
  let resolveClosed;
  const closed = new Promise((resolve) => {
    resolveClosed = resolve;
  });

  const httpServer = http.createServer(async (req, res) => {
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      return sendJson(res, 400, { message: 'Bad request target' });
    }
    // Only the path: query strings may carry tokens.
    res.on('finish', () => log(`${req.method} ${url.pathname} ${res.statusCode}`));
    if (stopping || (maxRequests !== undefined && handled >= maxRequests)) {
      return sendJson(res, 503, { message: 'The platform is stopping' });
    }
    handled += 1;
    if (maxRequests !== undefined && handled >= maxRequests) {
      res.on('close', () => stop(`served ${maxRequests} requests`));
    }
    res.setHeader('Vary', 'Origin');
    try {
      await route(req, res, url);
    } catch (error) {
      if (res.headersSent) {
        res.destroy();
      } else if (error instanceof HttpError) {
        sendJson(res, error.status, { message: error.message });
      } else {
        log(`error on ${req.method} ${url.pathname}: ${error.message}`);
        sendJson(res, 500, { message: 'Internal error' });
      }
    }
  });

  const realtime = attachRealtime(httpServer, { publicKey: keys.publicKey, switches, log });

  function stop(reason) {
    if (stopping) return closed;
    stopping = true;
    clearTimeout(stopTimer);
    if (reason) log(`stopping: ${reason}`);
    // Closes every realtime connection, then the HTTP server, which drops idle keep-alive
    // connections and lets requests in flight finish.
    realtime.io.close(() => resolveClosed());
    return closed;
  }

  await new Promise((resolve, reject) => {
    httpServer.once('error', reject);
    httpServer.listen(port, HOST, () => {
      httpServer.off('error', reject);
      resolve();
    });
  });
  const actualPort = httpServer.address().port;
  // The application addresses the platform by name, so the package links it gets must too.
  publicOrigin = `http://localhost:${actualPort}`;
  if (maxSeconds !== undefined) {
    stopTimer = setTimeout(() => stop(`ran ${maxSeconds} seconds`), maxSeconds * 1000);
  }
  log(`listening on http://${HOST}:${actualPort}; demo accounts: ${accounts.usernames.join(', ')}`);

  return {
    port: actualPort,
    url: `http://${HOST}:${actualPort}`,
    close: () => stop(),
    closed,
  };
}
