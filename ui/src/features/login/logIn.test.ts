import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { apiBaseUrl } from "@/config/constants";
import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";

import { logIn } from "./logIn";

let host: FakeTransport;

function platformAnswers(body: string, status = 200) {
  host.answer("http:fetch", { status, headers: { "content-type": "application/json" }, body });
}

beforeEach(() => {
  host = installFakeTransport().answer("set_token", null).answer("tests_create_many", null);
});
afterEach(() => setTransport(null));

describe("logIn", () => {
  it("posts the typed values with the client type, as JSON, through the host", async () => {
    platformAnswers('{"token":"tok"}');

    await logIn("  ali  ", 'p\u00e4ss "word"');

    expect(host.callsTo("http:fetch")).toEqual([
      {
        method: "POST",
        url: `${apiBaseUrl}/accounts/login`,
        headers: { "Content-Type": "application/json" },
        body: '{"username":"  ali  ","password":"p\u00e4ss \\"word\\"","clientType":"Oru"}',
      },
    ]);
  });

  it.each([200, 401])(
    "stores the token of an answer with status %i, then sends the catalogue",
    async (status) => {
      platformAnswers('{"token":"tok","user":{"name":"Ali"}}', status);

      await logIn("ali", "secret");

      expect(host.names()).toEqual(["http:fetch", "set_token", "tests_create_many"]);
      expect(host.callsTo("set_token")).toEqual([{ newToken: "tok" }]);
      expect((host.callsTo("tests_create_many")[0] as { data: unknown[] }).data).toHaveLength(332);
    },
  );

  it.each([
    ["a body that is not JSON", "<html>502 Bad Gateway</html>"],
    ["no token", '{"message":"Invalid credentials"}'],
    ["an empty token", '{"token":""}'],
    ["a token that is not text", '{"token":12345}'],
    ["null", "null"],
    ["a list", '["tok"]'],
  ])("fails on %s and stores nothing", async (_, body) => {
    platformAnswers(body);

    await expect(logIn("ali", "secret")).rejects.toBeDefined();

    expect(host.names()).toEqual(["http:fetch"]);
  });

  it("fails and stores nothing when the platform cannot be reached", async () => {
    host.refuse("http:fetch", "error sending request");

    await expect(logIn("ali", "secret")).rejects.toBe("error sending request");

    expect(host.names()).toEqual(["http:fetch"]);
  });

  it("does not seed when the token cannot be stored", async () => {
    platformAnswers('{"token":"tok"}');
    host.refuse("set_token", "the command failed");

    await expect(logIn("ali", "secret")).rejects.toBe("the command failed");

    expect(host.names()).toEqual(["http:fetch", "set_token"]);
  });

  it("fails after a failed seed, leaving the token stored", async () => {
    platformAnswers('{"token":"tok"}');
    host.refuse("tests_create_many", "the command failed");

    await expect(logIn("ali", "secret")).rejects.toBe("the command failed");

    expect(host.callsTo("set_token")).toEqual([{ newToken: "tok" }]);
  });
});
