import { describe, expect, it } from "vitest";

import { entryPath } from "./entryPath";

describe("entryPath", () => {
  it.each([
    ["/index.html", "/"],
    ["/", "/"],
    ["/patients", "/patients"],
    ["/print/visits", "/print/visits"],
    ["/patients/index.html", "/patients/index.html"],
  ])("%s opens at %s", (pathname, expected) => {
    expect(entryPath(pathname)).toBe(expected);
  });
});
