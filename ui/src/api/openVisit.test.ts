import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";

import { openVisit, VisitNotStoredError } from "./openVisit";

describe("opening a visit", () => {
  let host: FakeTransport;
  beforeEach(() => {
    host = installFakeTransport();
  });
  afterEach(() => setTransport(null));

  it("creates an empty visit under a new id and answers it once the visit reads back", async () => {
    host
      .answer("visits_create", null)
      .answer("visits_retrieve", ({ id }: { id: string }) => ({ id }));
    const id = await openVisit("p1");
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(host.callsTo("visits_create")).toEqual([
      { id, patientId: "p1", requestedBy: "", requestedTests: [] },
    ]);
    expect(host.callsTo("visits_retrieve")).toEqual([{ id }]);
  });

  it("makes a new id at every call", async () => {
    host.answer("visits_create", null).answer("visits_retrieve", {});
    expect(await openVisit("p1")).not.toBe(await openVisit("p1"));
  });

  it("reports a visit the back end did not store", async () => {
    host
      .answer("visits_create", null)
      .refuse("visits_retrieve", "visits_retrieve was dropped without an answer");
    await expect(openVisit("p1", () => "v1")).rejects.toEqual(new VisitNotStoredError("v1"));
  });

  it("passes a refused creation on and reads nothing", async () => {
    host.refuse("visits_create", "refused");
    await expect(openVisit("p1")).rejects.toBe("refused");
    expect(host.callsTo("visits_retrieve")).toEqual([]);
  });
});
