import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { type FakeTransport, installFakeTransport } from "./fake";
import {
  callCommand,
  checkForUpdate,
  httpFetch,
  listen,
  localFileUrl,
  openFileDialog,
  readFile,
  setTransport,
  shellOpen,
} from "./index";

let host: FakeTransport;
beforeEach(() => {
  host = installFakeTransport();
});
afterEach(() => setTransport(null));

describe("platform", () => {
  it("sends a command with an empty argument object when none is given", async () => {
    host.answer("tests_list_all", []);
    await expect(callCommand("tests_list_all")).resolves.toEqual([]);
    expect(host.calls).toEqual([{ name: "tests_list_all", args: {} }]);
  });

  it.each([
    [
      "an HTTP answer without a body",
      () => httpFetch({ method: "GET", url: "http://x/", headers: {} }),
      "http:fetch",
      { status: 200, headers: {} },
    ],
    ["a dialog answer that is not a path", () => openFileDialog(), "dialog:open", 42],
    ["file content that is not bytes", () => readFile("/tmp/a.pdf"), "fs:read_file", "text"],
    ["an update without a version", () => checkForUpdate(), "updater:check", { available: true }],
  ])("refuses %s", async (_, call, operation, reply) => {
    host.answer(operation, reply);
    await expect(call()).rejects.toThrow(`the host's reply to ${operation} has an unexpected form`);
  });

  it("hands back bytes, no-update and a cancelled dialog as they are", async () => {
    host
      .answer("fs:read_file", new Uint8Array([1, 2, 3]))
      .answer("updater:check", null)
      .answer("dialog:open", null);
    await expect(readFile("/tmp/a.pdf")).resolves.toEqual(new Uint8Array([1, 2, 3]));
    await expect(checkForUpdate()).resolves.toBeNull();
    await expect(openFileDialog()).resolves.toBeNull();
    expect(host.callsTo("fs:read_file")).toEqual([{ path: "/tmp/a.pdf" }]);
  });

  it("opens an address without waiting and ignores a refusal", async () => {
    host.refuse("shell:open", "not allowed");
    expect(() => shellOpen("http://localhost:3000/register")).not.toThrow();
    await Promise.resolve();
    expect(host.callsTo("shell:open")).toEqual([{ path: "http://localhost:3000/register" }]);
  });

  it("addresses a local file through the asset protocol, the whole path encoded", () => {
    expect(localFileUrl("/home/lab/print paper#1.png")).toBe(
      "asset://localhost/%2Fhome%2Flab%2Fprint%20paper%231.png",
    );
  });

  it("delivers host events until the listener is removed", () => {
    const seen: unknown[] = [];
    const stop = listen("deep-link://new-url", (payload) => seen.push(payload));
    host.emit("deep-link://new-url", ["quorvantis-oru://open"]);
    stop();
    host.emit("deep-link://new-url", ["ignored"]);
    expect(seen).toEqual([["quorvantis-oru://open"]]);
  });
});
