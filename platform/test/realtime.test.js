import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { io } from 'socket.io-client';
import { DEFAULT_DEMO_PASSWORD } from '../src/accounts.js';
import {
  APP_ORIGIN,
  REQUEST,
  connect,
  connected,
  control,
  login,
  sharedDataDir,
  startTestPlatform,
  waitFor,
} from '../testing/harness.js';

// The platforms of this file share their key pair.
const dataDir = sharedDataDir();

test('request, acknowledgement and results travel between app and platform', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  const { token } = (await login(platform.url, 'demo', DEFAULT_DEMO_PASSWORD)).json;
  const socket = connect(t, platform.url, { token });
  assert.ok(await connected(socket));
  await waitFor(() => socket.io.engine.transport.name === 'websocket', 'the WebSocket upgrade');

  const [connection] = (await control(platform.url, 'state')).json.connections;
  assert.equal(connection.id, socket.id);
  assert.equal(typeof connection.userId, 'string');
  assert.equal(connection.version, '3.3.13');
  // The transport session that the client's own requests carry.
  assert.equal(connection.sid, socket.io.engine.id);

  const incoming = once(socket, 'request-tests');
  assert.deepEqual((await control(platform.url, 'request-tests', REQUEST)).json, { delivered: 1 });
  assert.deepEqual((await incoming)[0], REQUEST);

  socket.emit('request-tests-ack', REQUEST.connectionId);
  const acks = await waitFor(async () => {
    const { requestTestsAcks } = (await control(platform.url, 'state')).json.received;
    return requestTestsAcks.length > 0 && requestTestsAcks;
  }, 'the request acknowledgement');
  assert.equal(acks[0].connectionId, REQUEST.connectionId);
  assert.equal(acks[0].socketId, socket.id);

  const file = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x10]);
  const ack = once(socket, 'tests-results-ack');
  socket.emit('tests-results', { connectionId: REQUEST.connectionId, patientId: REQUEST.patient.id, file });
  await ack;
  const [result] = (await control(platform.url, 'state')).json.received.testsResults;
  assert.equal(result.connectionId, REQUEST.connectionId);
  assert.equal(result.patientId, REQUEST.patient.id);
  assert.deepEqual(Buffer.from(result.file, 'base64'), file);
  assert.equal(result.acknowledged, true);
});

test('a withheld acknowledgement is not sent, and a malformed results message is not acknowledged', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  const socket = connect(t, platform.url);
  assert.ok(await connected(socket));
  let acks = 0;
  socket.on('tests-results-ack', () => {
    acks += 1;
  });

  await control(platform.url, 'switches', { ackResults: false });
  socket.emit('tests-results', { connectionId: 'c', patientId: 'p', file: Buffer.from('x') });
  await waitFor(
    async () => (await control(platform.url, 'state')).json.received.testsResults.length === 1,
    'the withheld results message',
  );
  await control(platform.url, 'switches', { ackResults: true });
  socket.emit('tests-results', { connectionId: 'c', patientId: 'p', file: 'not bytes' });
  socket.emit('tests-results', null);
  const results = await waitFor(async () => {
    const { testsResults } = (await control(platform.url, 'state')).json.received;
    return testsResults.length === 3 && testsResults;
  }, 'three results messages');
  assert.deepEqual(
    results.map(({ valid, acknowledged }) => ({ valid, acknowledged })),
    [
      { valid: true, acknowledged: false },
      { valid: false, acknowledged: false },
      { valid: false, acknowledged: false },
    ],
  );
  // Events on one connection keep their order: an acknowledgement sent for any of the three
  // would have arrived before this request.
  const incoming = once(socket, 'request-tests');
  await control(platform.url, 'request-tests', REQUEST);
  await incoming;
  assert.equal(acks, 0);
});

test('connections from another origin, or with none, are refused', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  for (const origin of ['http://localhost:3000', 'null', undefined]) {
    for (const transports of [['polling'], ['websocket']]) {
      const socket = io(platform.url, {
        extraHeaders: origin === undefined ? {} : { Origin: origin },
        transports,
        reconnection: false,
        timeout: 20000,
      });
      t.after(() => socket.close());
      assert.equal(await connected(socket), false, `${origin} over ${transports}`);
    }
  }
  assert.deepEqual((await control(platform.url, 'state')).json.connections, []);
});

test('a doctor request reaches every connection, or the one named; none connected is an error', async (t) => {
  const platform = await startTestPlatform(t, { dataDir });
  assert.equal((await control(platform.url, 'request-tests', REQUEST)).status, 409);

  const sockets = [connect(t, platform.url), connect(t, platform.url, { token: 'not-a-token' })];
  for (const socket of sockets) assert.ok(await connected(socket));
  const { connections } = (await control(platform.url, 'state')).json;
  assert.deepEqual(connections.map((c) => c.userId), [null, null]);

  const both = sockets.map((socket) => once(socket, 'request-tests'));
  assert.equal((await control(platform.url, 'request-tests', REQUEST)).json.delivered, 2);
  await Promise.all(both);

  const seenByFirst = [];
  sockets[0].on('request-tests', (payload) => seenByFirst.push(payload));
  const second = once(sockets[1], 'request-tests');
  const named = await control(platform.url, `request-tests?socket=${encodeURIComponent(sockets[1].id)}`, REQUEST);
  assert.equal(named.json.delivered, 1);
  await second;
  // Had the first connection been sent the request too, it would precede this one.
  const followUp = once(sockets[0], 'request-tests');
  await control(platform.url, `request-tests?socket=${encodeURIComponent(sockets[0].id)}`, { n: 2 });
  await followUp;
  assert.deepEqual(seenByFirst, [{ n: 2 }]);
  assert.equal(
    (await control(platform.url, 'request-tests?socket=unknown', REQUEST)).status,
    409,
  );
});

