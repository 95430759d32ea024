import { describe, expect, it } from "vitest";

import { chatUrlPrefix, platformAddresses } from "./addresses";

describe("platformAddresses", () => {
  it.each([
    [
      "http://localhost:3000",
      "http://localhost:3000",
      "ws://localhost:3000",
      "http://localhost:3000",
    ],
    [
      "http://localhost:3000/",
      "http://localhost:3000",
      "ws://localhost:3000",
      "http://localhost:3000",
    ],
    [
      "https://api.example.org/v1/",
      "https://api.example.org/v1",
      "wss://api.example.org",
      "https://api.example.org",
    ],
    [
      "https://api.example.org:8443",
      "https://api.example.org:8443",
      "wss://api.example.org:8443",
      "https://api.example.org:8443",
    ],
  ])("derives from %s", (raw, apiBaseUrl, socketServerUrl, origin) => {
    expect(platformAddresses(raw)).toEqual({
      apiBaseUrl,
      socketServerUrl,
      connectSources: [origin, socketServerUrl],
    });
  });

  it.each([
    "",
    "localhost:3000",
    "ftp://example.org",
    "http://user:pw@example.org",
    "http://example.org/?x=1",
    "http://example.org/#x",
  ])("refuses %j", (raw) => {
    expect(() => platformAddresses(raw)).toThrow(/ORU_API_URL/);
  });
});

describe("chatUrlPrefix", () => {
  it.each([
    "https://chat.example.org/",
    "https://chat.example.org/send?phone=",
    "https://example.org:8443/c/",
  ])("takes %s as it is", (raw) => {
    expect(chatUrlPrefix(raw)).toBe(raw);
  });

  it.each([
    "",
    "chat.example.org/",
    "http://chat.example.org/",
    "tel:",
    "javascript:alert(1)//",
    "https://u:p@chat.example.org/",
    "https://chat.example.org/#",
  ])("refuses %j", (raw) => {
    expect(() => chatUrlPrefix(raw)).toThrow(/ORU_CHAT_URL/);
  });
});
