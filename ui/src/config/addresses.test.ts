import { describe, expect, it } from "vitest";

import { platformAddresses } from "./addresses";

describe("platformAddresses", () => {
  it.each([
    ["http://localhost:3000", "http://localhost:3000", "ws://localhost:3000", "http://localhost:3000"],
    ["http://localhost:3000/", "http://localhost:3000", "ws://localhost:3000", "http://localhost:3000"],
    ["https://api.example.org/v1/", "https://api.example.org/v1", "wss://api.example.org", "https://api.example.org"],
    ["https://api.example.org:8443", "https://api.example.org:8443", "wss://api.example.org:8443", "https://api.example.org:8443"],
  ])("derives from %s", (raw, apiBaseUrl, socketServerUrl, origin) => {
    expect(platformAddresses(raw)).toEqual({ apiBaseUrl, socketServerUrl, connectSources: [origin, socketServerUrl] });
  });

  it.each(["", "localhost:3000", "ftp://example.org", "http://user:pw@example.org", "http://example.org/?x=1", "http://example.org/#x"])(
    "refuses %j",
    (raw) => {
      expect(() => platformAddresses(raw)).toThrow(/ORU_API_URL/);
    },
  );
});
