import { describe, expect, it } from "vitest";

import { ageFromBirthDate, birthDateFromAge, birthDateToSend, initialBirthDate } from "./birthDate";

// The tests run three hours ahead of UTC (vite.config.ts): local midnight is 21:00 UTC the day before.

describe("the age typed moves the birth date", () => {
  it.each([
    // now, age, birth date held, birth date sent
    ["2026-12-13T09:00:00.000Z", 30, "1996-12-13T09:00:00.000Z", "1996-12-12T21:00:00+00:00"],
    // 22:30 UTC is already the 14th on the local clock: the birthday is the local day.
    ["2026-12-13T22:30:00.000Z", 30, "1996-12-13T22:30:00.000Z", "1996-12-13T21:00:00+00:00"],
    // A leap day goes back to 28 February of a common year, and to a leap day four years back.
    ["2028-02-29T09:00:00.000Z", 1, "2027-02-28T09:00:00.000Z", "2027-02-27T21:00:00+00:00"],
    ["2028-02-29T09:00:00.000Z", 4, "2024-02-29T09:00:00.000Z", "2024-02-28T21:00:00+00:00"],
    // Age 0 is today; a negative age lies ahead.
    ["2026-12-13T09:00:00.000Z", 0, "2026-12-13T09:00:00.000Z", "2026-12-12T21:00:00+00:00"],
    ["2026-12-13T09:00:00.000Z", -2, "2028-12-13T09:00:00.000Z", "2028-12-12T21:00:00+00:00"],
  ])("at %s, age %d gives %s, sent as %s", (now, age, held, sent) => {
    const birthDate = birthDateFromAge(age, new Date(now));
    expect(birthDate).toBe(held);
    expect(birthDateToSend(birthDate)).toBe(sent);
    expect(ageFromBirthDate(birthDate, new Date(now))).toBe(age);
  });
});

describe("the birth date picked gives the age in whole years", () => {
  it.each([
    // birth day, now, age
    ["1990-05-17", "2026-12-13T09:00:00.000Z", 36],
    // The birthday begins at local midnight, 21:00 UTC the day before.
    ["1990-05-17", "2026-05-16T20:59:59.000Z", 35],
    ["1990-05-17", "2026-05-16T21:00:00.000Z", 36],
    // Born today: 0; born a day less than a year ago: still 0.
    ["2026-12-13", "2026-12-13T09:00:00.000Z", 0],
    ["2025-12-14", "2026-12-13T09:00:00.000Z", 0],
    ["2025-12-13", "2026-12-13T09:00:00.000Z", 1],
    // Born on a leap day: a year older on 28 February of a common year, as the age badges count.
    ["2000-02-29", "2001-02-27T09:00:00.000Z", 0],
    ["2000-02-29", "2001-02-28T09:00:00.000Z", 1],
    ["2000-02-29", "2004-02-29T09:00:00.000Z", 4],
  ])("born %s, at %s: %d", (day, now, age) => {
    expect(ageFromBirthDate(day, new Date(now))).toBe(age);
  });

  it.each([
    ["2010-05-17", "2010-05-16T21:00:00+00:00"],
    // The zone kept summer time until 2007: four hours ahead then.
    ["1990-05-17", "1990-05-16T20:00:00+00:00"],
    ["2000-01-01", "1999-12-31T21:00:00+00:00"],
    ["2024-02-29", "2024-02-28T21:00:00+00:00"],
  ])("a picked %s is sent as the start of that local day, %s", (day, sent) => {
    expect(birthDateToSend(day)).toBe(sent);
  });
});

describe("the birth date the form starts from", () => {
  it.each([
    // stored, held at first, sent unchanged
    ["", "1999-12-31T21:00:00.000Z", "1999-12-31T21:00:00+00:00"],
    [null, "1999-12-31T21:00:00.000Z", "1999-12-31T21:00:00+00:00"],
    ["not a date", "1999-12-31T21:00:00.000Z", "1999-12-31T21:00:00+00:00"],
    ["1985-03-01T21:00:00+00:00", "1985-03-01T21:00:00+00:00", "1985-03-01T21:00:00+00:00"],
  ])("stored %j starts at %s and is sent back as %s", (stored, held, sent) => {
    const birthDate = initialBirthDate(stored);
    expect(birthDate).toBe(held);
    expect(birthDateToSend(birthDate)).toBe(sent);
  });
});
