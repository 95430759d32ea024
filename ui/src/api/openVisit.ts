// Opening a new visit for a patient, from the open-visit palette or after registering a
// patient. The back end answers a visit's creation with null whether or not it stored it, so
// the visit is read back before anyone is sent to its screen, which would otherwise only say
// that no visit is there.
import { commands } from "./commands";

export class VisitNotStoredError extends Error {
  constructor(readonly visitId: string) {
    super(`the visit ${visitId} was not stored`);
    this.name = "VisitNotStoredError";
  }
}

// Resolves with the new visit's id once it is stored. A refused creation passes its rejection
// on; a creation that stored nothing rejects with `VisitNotStoredError`.
export async function openVisit(
  patientId: string,
  newId: () => string = () => crypto.randomUUID(),
): Promise<string> {
  const id = newId();
  await commands.visitsCreate(id, patientId, "", []);
  try {
    await commands.visitsRetrieve(id);
  } catch {
    throw new VisitNotStoredError(id);
  }
  return id;
}
