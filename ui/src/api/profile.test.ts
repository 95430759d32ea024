import { describe, expect, it } from "vitest";

import { readProfile } from "./profile";

describe("readProfile", () => {
  it.each([
    [
      { fullName: "Ali", username: "07701234567", address: "Basra" },
      { fullName: "Ali", username: "07701234567", address: "Basra" },
    ],
    [
      { fullName: "Ali", username: 7701234567, address: null },
      { fullName: "Ali", username: undefined, address: undefined },
    ],
    [{ message: "Unauthorized" }, { fullName: undefined, username: undefined, address: undefined }],
    [null, {}],
    ["text", {}],
  ])("reads %j", (body, profile) => {
    expect(readProfile(body)).toEqual(profile);
  });
});
