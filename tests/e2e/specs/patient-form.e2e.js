// The patient form: registering, the name check, editing twice in a row, and registering from
// the open-visit palette, which opens a visit for the new patient.
import { browser, expect } from '@wdio/globals';

import { call, pageText, signIn, waitForScreen, waitForText } from '../support/app.js';
import { choose, clickButton, field, go, typeInto, uuidV4, valueOf, waitForLocation, waitForScreenAt } from '../support/desk.js';

async function findPatient(name) {
  const page = await call('patients_list', { search: name, sortBy: 'name ASC', page: 1 });
  return page.data.filter((p) => p.name === name);
}

// The start of the local day `years` years before today, as the form sends it.
async function localDayStartYearsAgo(years) {
  return browser.execute((years) => {
    const now = new Date();
    return `${new Date(now.getFullYear() - years, now.getMonth(), now.getDate()).toISOString().slice(0, 19)}+00:00`;
  }, years);
}

function withoutRecordFields({ isDeleted, createdAt, ...data }) {
  return data;
}

async function openForm(path) {
  await go(path);
  await field('Name');
}

describe('the patient form', () => {
  before(async () => {
    await waitForScreen();
    await signIn();
  });


  it('registers a patient with the values typed and goes to the patients page', async () => {
    await openForm('/patients/add');
    // A new patient's defaults.
    expect(await valueOf('Gender')).toBe('Male');
    expect(await valueOf('Marital status')).toBe('Not specified');
    expect(await valueOf('Blood type')).toBe('Not specified');
    expect(await valueOf('Birth date')).toBe('January 1, 2000');

    await typeInto('Name', 'Layla Hassan');
    await choose('Gender', 'Female');
    await typeInto('Age', '30');
    await typeInto('Phone number', '0770 123 4567');
    await choose('Smoker', 'No');
    await clickButton('Save');

    await waitForScreenAt('/patients', 'patients');
    await waitForText('Patient saved successfully');
    const [stored] = await findPatient('Layla Hassan');
    expect(stored).toMatchObject({
      gender: 'Female',
      birthDate: await localDayStartYearsAgo(30),
      phoneNumber: '0770 123 4567',
      maritalStatus: 'NotSpecified',
      bloodType: 'NotSpecified',
      isSmoker: 'No',
      isAlcoholic: 'NotSpecified',
      address: '',
      job: '',
    });
    expect(stored.id).toMatch(uuidV4);
  });

  it('sends nothing while the name is empty and says why', async () => {
    await openForm('/patients/add');
    const before = (await call('patients_list', { search: '', sortBy: 'name ASC', page: 1 })).totalItems;
    await typeInto('Job', 'Nurse');
    expect(await valueOf('Job')).toBe('Nurse');
    await clickButton('Save');
    await waitForText('Too small: expected string to have >=1 characters');
    expect(await browser.execute(() => location.pathname)).toBe('/patients/add');

    // The message goes as soon as the name changes.
    await typeInto('Name', 'N');
    await browser.waitUntil(async () => !(await pageText()).includes('Too small'), { timeout: 5_000 });
    expect((await call('patients_list', { search: '', sortBy: 'name ASC', page: 1 })).totalItems).toBe(before);
  });

  it('shows the first edit in a second edit opened at once, and keeps both', async () => {
    const [patient] = await findPatient('Layla Hassan');

    await openForm(`/patients/edit/${patient.id}`);
    await browser.waitUntil(async () => (await valueOf('Name')) === 'Layla Hassan', { timeout: 10_000 });
    await typeInto('Job', 'Teacher');
    await clickButton('Save');
    await waitForScreenAt('/patients', 'patients');

    await openForm(`/patients/edit/${patient.id}`);
    expect(await valueOf('Job')).toBe('Teacher');
    await typeInto('Address', 'Baghdad');
    await clickButton('Save');
    await waitForScreenAt('/patients', 'patients');

    const [stored] = await findPatient('Layla Hassan');
    expect(stored).toMatchObject({ id: patient.id, job: 'Teacher', address: 'Baghdad', gender: 'Female', birthDate: patient.birthDate });
  });

  it('fills an edit form from the patient as stored when it is opened, not from a copy read before', async () => {
    const [patient] = await findPatient('Layla Hassan');
    await openForm(`/patients/edit/${patient.id}`);
    await browser.waitUntil(async () => (await valueOf('Job')) === 'Teacher', { timeout: 10_000 });
    await go('/patients');

    // The patient changes while no form shows it.
    await call('patients_update', { data: { ...withoutRecordFields(patient), job: 'Pilot', address: 'Basra' } });
    await openForm(`/patients/edit/${patient.id}`);
    expect(await valueOf('Job')).toBe('Pilot');
    expect(await valueOf('Address')).toBe('Basra');
  });

  it('opens a visit for a patient registered from the palette', async () => {
    await openForm('/patients/add?from=HOME');
    await typeInto('Name', 'Samir Adel');
    await clickButton('Save');

    const at = await waitForLocation((at) => at.startsWith('/visits/'), "a visit's screen");
    const visitId = at.slice('/visits/'.length);
    expect(visitId).toMatch(uuidV4);
    const visit = await call('visits_retrieve', { id: visitId });
    expect(visit.patient.name).toBe('Samir Adel');
    expect(visit.requestedBy).toBe('');
    expect(visit.requestedTests).toEqual([]);
    expect(visit.tests).toEqual([]);
    await waitForText('Patient saved successfully');
  });
});
