import { describe, expect, it } from "vitest";

import { chatAddress } from "./chat";

const prefix = "https://chat.example.org/";

describe("chatAddress", () => {
  it.each([
    ["07701234567", `${prefix}07701234567`],
    // As typed: no plus sign added, none taken away, no formatting.
    ["+964 770 123 4567", `${prefix}%2B964%20770%20123%204567`],
    // Stored text can neither leave the page's path nor start a query or a fragment of its own.
    ["../../x?y=1#z", `${prefix}..%2F..%2Fx%3Fy%3D1%23z`],
    ["javascript:alert(1)", `${prefix}javascript%3Aalert(1)`],
    ["٠٧٧٠", `${prefix}%D9%A0%D9%A7%D9%A7%D9%A0`],
  ])("puts %j after the page's address", (phone, expected) => {
    expect(chatAddress(prefix, phone)).toBe(expected);
  });

  it("puts the number after a prefix that ends in a query", () => {
    expect(chatAddress("https://chat.example.org/send?phone=", "+1 555")).toBe(
      "https://chat.example.org/send?phone=%2B1%20555",
    );
  });

  it.each([
    ["", prefix],
    ["07701234567", "tel:"],
    ["07701234567", "mailto:"],
    ["07701234567", "file:///tmp/"],
    ["07701234567", "not an address "],
  ])("gives no address for %j after %j", (phone, start) => {
    expect(chatAddress(start, phone)).toBeNull();
  });
});
