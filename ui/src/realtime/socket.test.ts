import { describe, expect, it } from "vitest";

import { opensRealtimeLink } from "./socket";

describe("opensRealtimeLink", () => {
  it.each([
    ["/", true],
    ["/patients/add", true],
    ["/visits/3f1c", true],
    ["/print", true],
    ["/print/visits/extra", true],
    ["/print/visits", false],
    ["/print/visits/", false],
    ["/Print/Visits", false],
  ])("for a document at %s: %s", (path, opens) => {
    expect(opensRealtimeLink(path)).toBe(opens);
  });
});
