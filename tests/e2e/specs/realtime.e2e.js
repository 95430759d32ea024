// Doctors' test requests over the realtime link: the local platform sends "request-tests" to the
// running application, which registers the patient when needed, opens a visit and acknowledges
// the request. What the application stored is read back through its own command channel, what
// it acknowledged through the platform's control API.
import fs from 'node:fs';
import path from 'node:path';

import { browser, expect } from '@wdio/globals';

import { call, control, invoke, resetPlatform, signIn, waitForScreen } from '../support/app.js';
import { platformState, windowConnection } from '../support/realtime.js';

const WAIT_MS = 15_000;

// The home screen's list of open visits, as the interface asks for it.
const openVisitsFilter = { duration: null, search: '', sortBy: 'datetime', status: 'Checking' };

let serial = 0;
// A request with identifiers of its own, so that cases do not see each other's records.
function doctorRequest(overrides = {}) {
  serial += 1;
  const tag = `${Date.now().toString(36)}-${serial}`;
  return {
    patient: {
      id: `e2e-patient-${tag}`,
      name: `Requested Patient ${serial}`,
      gender: 'Female',
      birthDate: '1987-03-14T06:30:00+03:00',
    },
    connectionId: `e2e-connection-${tag}`,
    tests: ['Complete blood count', 'Fasting glucose'],
    ...overrides,
  };
}

// Sends a doctor's request to every connection of the application; answers how many got it.
async function sendRequest(payload) {
  const { status, body } = await control('POST', 'request-tests', payload);
  if (status !== 200) throw new Error(`the platform could not send the request: ${status} ${JSON.stringify(body)}`);
  return body.delivered;
}

async function acksOf(connectionId) {
  return (await platformState()).received.requestTestsAcks.filter((a) => a.connectionId === connectionId);
}

async function waitForAcks(connectionId, count) {
  let seen = [];
  await browser.waitUntil(
    async () => {
      seen = await acksOf(connectionId);
      return seen.length >= count;
    },
    { timeout: WAIT_MS, interval: 100, timeoutMsg: `expected ${count} acknowledgement(s), saw ${seen.length}` },
  );
  return seen;
}

// The current window's signed-in connection, once it is the platform's only one: the link of a
// document left by a reload (the sign-in's) may stay until its missed heartbeat is noticed, and
// would receive the requests too.
async function onlyConnection() {
  const connection = await signedInConnection();
  let ids = [];
  await browser.waitUntil(
    async () => {
      ids = (await platformState()).connections.map((c) => c.id);
      return ids.length === 1 && ids[0] === connection.id;
    },
    { timeout: 20_000, interval: 100, timeoutMsg: `expected only ${connection.id} connected, saw ${JSON.stringify(ids)}` },
  );
  return connection;
}

// The realtime connection of the current window's document, once it is signed in; waits for it.
async function signedInConnection() {
  let connection = null;
  await browser.waitUntil(
    async () => {
      connection = await windowConnection();
      return connection !== null && connection.userId !== null;
    },
    { timeout: WAIT_MS, interval: 100, timeoutMsg: `expected a signed-in connection, saw ${JSON.stringify(connection)}` },
  );
  return connection;
}

async function visitsOf(patientId) {
  return call('visits_patients_visits', { patientId });
}

async function openVisits() {
  return (await call('visits_list', { page: 1, filter: openVisitsFilter })).data;
}

// What the footer's connection badge says: "Connected" or "Disconnected".
async function linkBadge() {
  return browser.execute(() => (document.querySelector('footer')?.innerText ?? '').trim().split(/\s+/)[0]);
}

async function waitForLinkBadge(expected) {
  let seen = '';
  await browser.waitUntil(
    async () => {
      seen = await linkBadge();
      return seen === expected;
    },
    { timeout: WAIT_MS, interval: 100, timeoutMsg: `the footer showed "${seen}", not "${expected}"` },
  );
}

function appLog() {
  return fs.readFileSync(path.join(process.env.ORU_E2E_SPEC_DIR, 'app.log'), 'utf8');
}

describe('doctors\u2019 test requests', () => {
  before(async () => {
    await resetPlatform();
    await waitForScreen();
    await signIn();
    await onlyConnection();
  });

  it('registers a new patient, opens the visit on the home list and acknowledges the request', async () => {
    const request = doctorRequest();
    expect(await call('patients_retrieve', { id: request.patient.id })).toBeNull();

    expect(await sendRequest(request)).toBe(1);
    const [ack] = await waitForAcks(request.connectionId, 1);

    expect(ack.socketId).toBe((await signedInConnection()).id);
    const patient = await call('patients_retrieve', { id: request.patient.id });
    expect(patient).toMatchObject({
      id: request.patient.id,
      name: request.patient.name,
      gender: 'Female',
      birthDate: '1987-03-14T03:30:00+00:00',
      address: '',
      phoneNumber: '',
      job: '',
      maritalStatus: 'NotSpecified',
      bloodType: 'NotSpecified',
      isSmoker: 'NotSpecified',
      isAlcoholic: 'NotSpecified',
      isDeleted: false,
    });
    const visits = await visitsOf(request.patient.id);
    expect(visits).toHaveLength(1);
    expect(visits[0]).toMatchObject({
      requestedBy: request.connectionId,
      requestedTests: request.tests,
      price: 0,
      sentToDoctor: false,
      tests: [],
    });
    const listed = (await openVisits()).find((v) => v.id === visits[0].id);
    expect(listed).toMatchObject({ patientId: request.patient.id, patientName: request.patient.name });
  });

  for (const deleted of [false, true]) {
    it(`opens a visit for a ${deleted ? 'deleted' : 'stored'} patient and leaves the patient unchanged`, async () => {
      const request = doctorRequest({ tests: [] });
      const stored = {
        id: request.patient.id,
        name: 'Stored Name',
        gender: 'Male',
        birthDate: '1950-06-01T00:00:00+00:00',
        address: 'Old Street 4',
        phoneNumber: '07701234567',
        maritalStatus: 'Married',
        job: 'Teacher',
        bloodType: 'A+',
        isSmoker: 'No',
        isAlcoholic: 'No',
      };
      await call('patients_create', { data: stored });
      if (deleted) await call('patients_delete', { id: stored.id });
      const before = await call('patients_retrieve', { id: stored.id });
      expect(before.isDeleted).toBe(deleted);

      await sendRequest(request);
      await waitForAcks(request.connectionId, 1);

      expect(await call('patients_retrieve', { id: stored.id })).toEqual(before);
      const visits = await visitsOf(stored.id);
      expect(visits).toHaveLength(1);
      expect(visits[0]).toMatchObject({ requestedBy: request.connectionId, requestedTests: [] });
    });
  }

  it('drops malformed requests: nothing opened, nothing acknowledged, one warning each without patient data', async () => {
    const good = doctorRequest();
    const malformed = [
      { what: 'no patient', payload: { connectionId: doctorRequest().connectionId, tests: [] }, member: 'patient' },
      {
        what: 'an unknown gender',
        payload: doctorRequest({ patient: { ...doctorRequest().patient, gender: 'Unknown' } }),
        member: 'patient.gender',
      },
      {
        what: 'a bare birth date',
        payload: doctorRequest({ patient: { ...doctorRequest().patient, birthDate: '1987-03-14' } }),
        member: 'patient.birthDate',
      },
      { what: 'tests that are not a list', payload: doctorRequest({ tests: 'CBC' }), member: 'tests' },
    ];
    const warningsBefore = appLog().split('a test request was dropped').length - 1;

    for (const { payload } of malformed) await sendRequest(payload);
    // Events keep their order on the link: once the good request that follows is acknowledged,
    // every malformed one before it has been dealt with.
    await sendRequest(good);
    await waitForAcks(good.connectionId, 1);

    for (const { what, payload, member } of malformed) {
      expect({ what, acks: await acksOf(payload.connectionId) }).toEqual({ what, acks: [] });
      if (payload.patient) {
        expect({ what, patient: await call('patients_retrieve', { id: payload.patient.id }) }).toEqual({
          what,
          patient: null,
        });
        expect({ what, visits: await visitsOf(payload.patient.id) }).toEqual({ what, visits: [] });
      }
      await browser.waitUntil(() => appLog().includes(`its member ${member} is missing or invalid`), {
        timeout: 5000,
        timeoutMsg: `no warning names ${member}`,
      });
    }
    const log = appLog();
    expect(log.split('a test request was dropped').length - 1).toBe(warningsBefore + malformed.length);
    for (const { payload } of malformed) {
      if (payload.patient) {
        expect(log).not.toContain(payload.patient.id);
        expect(log).not.toContain(payload.patient.name);
      }
    }
  });

  it('opens two visits for two requests with one connection id, each acknowledged', async () => {
    const request = doctorRequest();

    await sendRequest(request);
    await sendRequest({ ...request, tests: ['Lipid profile'] });
    const acks = await waitForAcks(request.connectionId, 2);

    expect(acks).toHaveLength(2);
    const visits = await visitsOf(request.patient.id);
    expect(visits.map((v) => v.requestedTests).sort()).toEqual([request.tests, ['Lipid profile']].sort());
    expect(new Set(visits.map((v) => v.id)).size).toBe(2);
    expect(visits.every((v) => v.requestedBy === request.connectionId)).toBe(true);
  });

  // How the link breaks: dropped (the next attempt succeeds) or a server that is down for a while
  // (attempts fail until it is back).
  const breaks = [
    { what: 'the link was dropped', breakIt: () => control('POST', 'drop-connections', {}), mendIt: async () => {} },
    {
      what: 'the realtime server was down (the footer saying "Disconnected" meanwhile)',
      breakIt: () => control('POST', 'realtime', { accepting: false }),
      mendIt: async () => {
        await waitForLinkBadge('Disconnected');
        // Refused attempts first: the client keeps trying while the server is down.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        expect(await windowConnection()).toBeNull();
        expect(await linkBadge()).toBe('Disconnected');
        expect((await control('POST', 'realtime', { accepting: true })).status).toBe(200);
        await waitForLinkBadge('Connected');
      },
    },
  ];
  for (const { what, breakIt, mendIt } of breaks) {
    it(`keeps handling requests once the link is back after ${what}`, async () => {
      const before = await onlyConnection();
      await waitForLinkBadge('Connected');
      const { body } = await breakIt();
      expect(body.dropped).toBe(1);
      await mendIt();
      let after = null;
      await browser.waitUntil(
        async () => {
          after = await windowConnection();
          return after !== null && after.id !== before.id;
        },
        { timeout: WAIT_MS, interval: 100, timeoutMsg: 'the application did not reconnect' },
      );

      const request = doctorRequest();
      await sendRequest(request);
      const [ack] = await waitForAcks(request.connectionId, 1);
      expect(ack.socketId).toBe(after.id);
      expect(await visitsOf(request.patient.id)).toHaveLength(1);
    });
  }

  describe('with the print window open', () => {
    let main;
    let print;

    before(async () => {
      main = await browser.getWindowHandle();
      const opened = await invoke('webview:create', {
        label: 'print',
        url: '/print/visits',
        title: 'Print',
        width: 556,
        height: 786,
        focus: true,
        center: true,
      });
      expect(opened).toEqual({ ok: true, value: null });
      await browser.waitUntil(
        async () => {
          print = (await browser.getWindowHandles()).find((h) => h !== main);
          return print !== undefined;
        },
        { timeout: WAIT_MS, timeoutMsg: 'the print window did not open' },
      );
      await browser.switchToWindow(print);
      // Its document has started in full (the session read, the screen chosen).
      await waitForScreen(undefined, { pathname: '/print/visits' });
      await browser.switchToWindow(main);
    });

    it('holds no realtime connection of its own', async () => {
      const ofMain = await signedInConnection();
      await browser.switchToWindow(print);
      expect(await windowConnection()).toBeNull();
      await browser.switchToWindow(main);
      expect((await platformState()).connections.map((c) => c.id)).toEqual([ofMain.id]);
    });

    it('opens one visit for a request', async () => {
      const request = doctorRequest();

      expect(await sendRequest(request)).toBe(1);
      await waitForAcks(request.connectionId, 1);
      // A second handler would have finished by the time a later request is acknowledged.
      const marker = doctorRequest();
      await sendRequest(marker);
      await waitForAcks(marker.connectionId, 1);

      expect(await acksOf(request.connectionId)).toHaveLength(1);
      expect(await visitsOf(request.patient.id)).toHaveLength(1);
    });

    after(async () => {
      if (print && (await browser.getWindowHandles()).includes(print)) {
        await browser.switchToWindow(print);
        await browser.closeWindow();
      }
      await browser.switchToWindow(main);
    });
  });

  after(async () => {
    await resetPlatform();
  });
});
