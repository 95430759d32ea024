import { describe, expect, it } from "vitest";

import { localeToSend } from "./languages";
import { readProfile } from "./profile";

describe("localeToSend", () => {
  it.each([
    ["en", "ar", "ar"],
    ["ar", "en", "en"],
    ["en", "en", null],
    ["ar", "ar", null],
    ["en", null, null],
    ["ar", null, null],
    ["en", "kr", null],
    ["en", "fr", null],
  ] as const)("from %s, choosing %s sends %s", (current, chosen, sent) => {
    expect(localeToSend(current, chosen)).toBe(sent);
  });
});

describe("readProfile", () => {
  it.each([
    [{ fullName: "Ali", username: "07701234567", address: "Basra" }, { fullName: "Ali", username: "07701234567", address: "Basra" }],
    [{ fullName: "Ali", username: 7701234567, address: null }, { fullName: "Ali", username: undefined, address: undefined }],
    [{ message: "Unauthorized" }, { fullName: undefined, username: undefined, address: undefined }],
    [null, {}],
    ["text", {}],
  ])("reads %j", (body, profile) => {
    expect(readProfile(body)).toEqual(profile);
  });
});
