// The control API under /__control/, for tests: inspect what the platform received, send a
// doctor's request or a results acknowledgement, break the realtime link, switch the platform's
// answers, configure the update offer, reset.
import { HttpError, readJsonBody, readOptionalJsonBody, sendJson, sendStatus } from './http_util.js';

export const CONTROL_PREFIX = '/__control/';

export const LOGIN_MODES = ['ok', 'refuse', 'expired', 'invalid', 'not-json', 'empty-token'];

export function defaultSwitches() {
  return {
    // ok: normal; refuse: every login fails; expired: tokens are issued already expired;
    // invalid: tokens are signed with a key the application does not know; not-json: a login
    // is answered with a text that is not JSON; empty-token: with {"token": ""}.
    login: 'ok',
    // false withholds "tests-results-ack".
    ackResults: true,
    // true changes one byte of every update package served.
    tamperUpdate: false,
  };
}

function applySwitches(switches, body) {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) {
    throw new HttpError(400, 'Expected an object of switches');
  }
  const next = { ...switches };
  for (const [key, value] of Object.entries(body)) {
    if (key === 'login' && LOGIN_MODES.includes(value)) next.login = value;
    else if ((key === 'ackResults' || key === 'tamperUpdate') && typeof value === 'boolean') next[key] = value;
    else throw new HttpError(400, `Unknown switch or value: ${key}`);
  }
  Object.assign(switches, next);
}

function isLoopback(address) {
  return address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1';
}

function readAccepting(body) {
  const valid =
    typeof body === 'object' && body !== null && typeof body.accepting === 'boolean' && Object.keys(body).length === 1;
  if (!valid) {
    throw new HttpError(400, 'Expected {accepting: true | false}');
  }
  return body.accepting;
}

export async function handleControl(req, res, url, { switches, realtime, updates }) {
  // Only local tools may drive it, and no web page: a page's request always carries an Origin.
  if (!isLoopback(req.socket.remoteAddress) || req.headers.origin !== undefined) {
    throw new HttpError(403, 'The control API is for local tools only');
  }
  const route = `${req.method} ${url.pathname.slice(CONTROL_PREFIX.length)}`;
  switch (route) {
    case 'GET state':
      return sendJson(res, 200, {
        switches,
        update: updates.offer,
        realtime: { accepting: realtime.accepting },
        connections: realtime.connections(),
        received: realtime.received,
      });
    case 'POST switches':
      applySwitches(switches, await readJsonBody(req));
      return sendJson(res, 200, switches);
    case 'POST request-tests': {
      const payload = await readJsonBody(req);
      const socketId = url.searchParams.get('socket') ?? undefined;
      const delivered = realtime.requestTests(payload, socketId);
      if (delivered === 0) throw new HttpError(409, 'No application is connected');
      return sendJson(res, 200, { delivered });
    }
    case 'POST tests-results-ack': {
      // An empty body sends the event without arguments; any JSON body is its one argument.
      const body = await readOptionalJsonBody(req);
      const socketId = url.searchParams.get('socket') ?? undefined;
      const delivered = realtime.testsResultsAck(body === undefined ? [] : [body], socketId);
      if (delivered === 0) throw new HttpError(409, 'No application is connected');
      return sendJson(res, 200, { delivered });
    }
    case 'POST drop-connections':
      return sendJson(res, 200, { dropped: realtime.dropConnections() });
    case 'POST realtime': {
      const accepting = readAccepting(await readJsonBody(req));
      return sendJson(res, 200, { accepting, dropped: realtime.setAccepting(accepting) });
    }
    case 'POST update':
      updates.configure(await readJsonBody(req));
      return sendJson(res, 200, updates.offer);
    case 'DELETE update':
      updates.clear();
      return sendStatus(res, 204);
    case 'POST reset':
      Object.assign(switches, defaultSwitches());
      updates.clear();
      realtime.clearReceived();
      if (!realtime.accepting) realtime.setAccepting(true);
      return sendStatus(res, 204);
    default:
      throw new HttpError(404, 'Unknown control request');
  }
}
