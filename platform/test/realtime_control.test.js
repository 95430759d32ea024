import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { io } from 'socket.io-client';
import {
  APP_ORIGIN,
  REQUEST,
  connect,
  connected,
  control,
  request,
  sharedDataDir,
  startTestPlatform,
} from '../testing/harness.js';

// The platforms of this file share their key pair.
const dataDir = sharedDataDir();

// A client that reconnects by itself, quickly, as the application's does (with shorter delays).
function reconnecting(t, url) {
  const socket = io(url, {
    query: { token: '', version: '3.3.13' },
    extraHeaders: { Origin: APP_ORIGIN },
    reconnectionDelay: 50,
    reconnectionDelayMax: 100,
    timeout: 20000,
  });
  t.after(() => socket.close());
  return socket;
}

test('a results acknowledgement is sent on demand, with or without arguments, to one or every connection', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  assert.equal((await control(platform.url, 'tests-results-ack', {})).status, 409);

  const sockets = [connect(t, platform.url), connect(t, platform.url)];
  for (const socket of sockets) assert.ok(await connected(socket));

  // Nothing was sent: the acknowledgement comes all the same, without arguments when the body
  // is empty, with the body as its one argument otherwise.
  const bare = sockets.map((socket) => once(socket, 'tests-results-ack'));
  const res = await request(platform.url, '/__control/tests-results-ack', { method: 'POST' });
  assert.deepEqual(res.json, { delivered: 2 });
  assert.deepEqual(await Promise.all(bare), [[], []]);

  const seenByFirst = [];
  sockets[0].on('tests-results-ack', (...args) => seenByFirst.push(args));
  const named = once(sockets[1], 'tests-results-ack');
  const id = encodeURIComponent(sockets[1].id);
  assert.deepEqual((await control(platform.url, `tests-results-ack?socket=${id}`, { connectionId: 'c-9' })).json, {
    delivered: 1,
  });
  assert.deepEqual(await named, [{ connectionId: 'c-9' }]);
  // Had the first connection been sent it too, it would precede this request.
  const followUp = once(sockets[0], 'request-tests');
  await control(platform.url, `request-tests?socket=${encodeURIComponent(sockets[0].id)}`, REQUEST);
  await followUp;
  assert.deepEqual(seenByFirst, []);

  assert.equal((await control(platform.url, 'tests-results-ack?socket=unknown', {})).status, 409);
  const notJson = await request(platform.url, '/__control/tests-results-ack', { method: 'POST', body: '{"x":' });
  assert.equal(notJson.status, 400);
});

test('dropped connections come back by themselves, as new connections', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  const socket = reconnecting(t, platform.url);
  assert.ok(await connected(socket));
  const before = socket.id;

  const gone = once(socket, 'disconnect');
  assert.deepEqual((await control(platform.url, 'drop-connections', {})).json, { dropped: 1 });
  // A network failure, not the server's refusal: the client reconnects without being asked.
  const [reason] = await gone;
  assert.equal(reason, 'transport close');
  await once(socket, 'connect');
  assert.notEqual(socket.id, before);
  const { connections } = (await control(platform.url, 'state')).json;
  assert.deepEqual(connections.map((c) => c.id), [socket.id]);
});

test('a realtime server that is down refuses connections until it is back', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  const socket = reconnecting(t, platform.url);
  assert.ok(await connected(socket));

  const gone = once(socket, 'disconnect');
  assert.deepEqual((await control(platform.url, 'realtime', { accepting: false })).json, {
    accepting: false,
    dropped: 1,
  });
  await gone;
  // The client keeps trying and is refused each time.
  await once(socket, 'connect_error');
  await once(socket, 'connect_error');
  let state = (await control(platform.url, 'state')).json;
  assert.deepEqual(state.realtime, { accepting: false });
  assert.deepEqual(state.connections, []);
  const fresh = connect(t, platform.url);
  assert.equal(await connected(fresh), false);

  assert.deepEqual((await control(platform.url, 'realtime', { accepting: true })).json, {
    accepting: true,
    dropped: 0,
  });
  await once(socket, 'connect');
  state = (await control(platform.url, 'state')).json;
  assert.deepEqual(state.connections.map((c) => c.id), [socket.id]);

  for (const body of [{}, { accepting: 'no' }, { accepting: true, other: 1 }, []]) {
    assert.equal((await control(platform.url, 'realtime', body)).status, 400, JSON.stringify(body));
  }
});

test('a reset brings a realtime server that is down back', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  await control(platform.url, 'realtime', { accepting: false });
  assert.equal((await control(platform.url, 'reset', {})).status, 204);
  assert.deepEqual((await control(platform.url, 'state')).json.realtime, { accepting: true });
  assert.ok(await connected(connect(t, platform.url)));
});
