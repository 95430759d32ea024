// The realtime link with the application: Socket.IO on the platform's HTTP server, reachable
// only from the app's origin. Connections are accepted with any token (the application opens
// one on its login page too); the token's account, if it verifies, is kept for the control API.
// The control API can drop every connection, and stop and start accepting them, to show the
// application a link that breaks or a realtime server that is down.
import { Server } from 'socket.io';
import { verifyToken } from './tokens.js';

export const APP_ORIGIN = 'oru://localhost';

// Results files travel as binary attachments; this bounds one message.
const MAX_MESSAGE_BYTES = 16 * 1024 * 1024;
// What the control API can read back is bounded, so a long `make run` does not grow forever.
const KEPT_ACKS = 100;
const KEPT_RESULTS = 20;

function keepLast(list, item, limit) {
  list.push(item);
  if (list.length > limit) list.splice(0, list.length - limit);
}

function queryText(value) {
  return typeof value === 'string' ? value : '';
}

export function attachRealtime(httpServer, { publicKey, switches, log }) {
  // false: the realtime server is "down": every handshake is refused, so clients keep retrying.
  let accepting = true;
  const io = new Server(httpServer, {
    cors: { origin: [APP_ORIGIN] },
    // CORS does not cover WebSocket handshakes: check the origin of every request ourselves.
    // Only handshakes come here; requests of an open connection carry its id.
    allowRequest: (req, callback) => callback(null, accepting && req.headers.origin === APP_ORIGIN),
    maxHttpBufferSize: MAX_MESSAGE_BYTES,
    serveClient: false,
    // A link whose document went away between two polls is noticed by its missed heartbeat:
    // within 10 s here (the library's defaults wait up to 45 s), so that a document left by a
    // reload does not stay among the connections for long.
    pingInterval: 5000,
    pingTimeout: 5000,
  });

  const received = { requestTestsAcks: [], testsResults: [] };

  io.on('connection', (socket) => {
    const claims = verifyToken(queryText(socket.handshake.query.token), publicKey);
    socket.data.userId = claims ? claims.userId : null;
    socket.data.version = queryText(socket.handshake.query.version);
    socket.data.connectedAt = new Date().toISOString();
    log(`realtime: ${socket.id} connected (${claims ? 'signed in' : 'no valid token'})`);
    socket.on('disconnect', (reason) => log(`realtime: ${socket.id} disconnected (${reason})`));

    socket.on('request-tests-ack', (connectionId) => {
      keepLast(
        received.requestTestsAcks,
        { socketId: socket.id, connectionId, at: new Date().toISOString() },
        KEPT_ACKS,
      );
    });

    socket.on('tests-results', (payload) => {
      const valid =
        typeof payload === 'object' &&
        payload !== null &&
        typeof payload.connectionId === 'string' &&
        typeof payload.patientId === 'string' &&
        Buffer.isBuffer(payload.file);
      const acknowledged = valid && switches.ackResults;
      keepLast(
        received.testsResults,
        {
          socketId: socket.id,
          connectionId: valid ? payload.connectionId : null,
          patientId: valid ? payload.patientId : null,
          file: valid ? payload.file.toString('base64') : null,
          size: valid ? payload.file.length : 0,
          valid,
          acknowledged,
          at: new Date().toISOString(),
        },
        KEPT_RESULTS,
      );
      if (acknowledged) socket.emit('tests-results-ack', { connectionId: payload.connectionId });
    });
  });

  // Emits `event` with `args` to the connection `socketId`, or to every connection when none
  // is named; answers how many received it.
  function emitTo(socketId, event, args) {
    if (socketId !== undefined) {
      const socket = io.sockets.sockets.get(socketId);
      if (!socket) return 0;
      socket.emit(event, ...args);
      return 1;
    }
    const count = io.sockets.sockets.size;
    io.emit(event, ...args);
    return count;
  }

  return {
    io,
    received,

    connections() {
      return [...io.sockets.sockets.values()].map((socket) => ({
        id: socket.id,
        userId: socket.data.userId,
        version: socket.data.version,
        // The transport session: the page's own requests of this connection carry it (their
        // "sid" query parameter), so a test can tell which window holds which connection.
        sid: socket.conn.id,
        connectedAt: socket.data.connectedAt,
      }));
    },

    get accepting() {
      return accepting;
    },

    // Ends every connection as a network failure would (the client's transport closes), so
    // that clients reconnect by themselves; answers how many were dropped.
    dropConnections() {
      const sockets = [...io.sockets.sockets.values()];
      for (const socket of sockets) socket.conn.close();
      return sockets.length;
    },

    // Stops (drops every connection, refuses new ones) or starts accepting connections again.
    setAccepting(value) {
      accepting = value;
      log(`realtime: ${value ? 'accepting connections' : 'down: refusing connections'}`);
      return value ? 0 : this.dropConnections();
    },

    // Sends a doctor's request to one connection, or to every connection when none is named;
    // answers how many received it.
    requestTests(payload, socketId) {
      return emitTo(socketId, 'request-tests', [payload]);
    },

    // Sends "tests-results-ack" whether or not results were received: with `args` (a list) as
    // its arguments, to one connection or to every one; answers how many received it.
    testsResultsAck(args, socketId) {
      return emitTo(socketId, 'tests-results-ack', args);
    },

    clearReceived() {
      received.requestTestsAcks.length = 0;
      received.testsResults.length = 0;
    },
  };
}
