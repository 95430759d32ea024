import { afterEach, describe, expect, it } from "vitest";

import { setTransport } from "@/platform";
import { installFakeTransport } from "@/platform/fake";

import { defaultTests } from "./defaultTests";
import { catalogueRecords, seedDefaultTests } from "./seed";

const MU = "\u03bc";
const MICRO = "\u00b5";
const placeholders = defaultTests.slice(142, 242);
const named = [...defaultTests.slice(0, 142), ...defaultTests.slice(242)];
const allParameters = defaultTests.flatMap((t) => t.parameters);

function tally<T>(items: readonly T[]): Map<T, number> {
  const counts = new Map<T, number>();
  for (const item of items) counts.set(item, (counts.get(item) ?? 0) + 1);
  return counts;
}

const sorted = <T extends PropertyKey>(m: Map<T, number>) =>
  Object.fromEntries([...m].sort(([a], [b]) => String(a).localeCompare(String(b))));

describe("default catalogue", () => {
  it("holds 332 tests with 577 parameters, names unique", () => {
    expect(defaultTests).toHaveLength(332);
    expect(allParameters).toHaveLength(577);
    expect(new Set(defaultTests.map((t) => t.name)).size).toBe(332);
    expect(named).toHaveLength(232);
    expect(named.flatMap((t) => t.parameters)).toHaveLength(280);
    expect(placeholders.flatMap((t) => t.parameters)).toHaveLength(297);
  });

  it("has the stated numbers of parameters per test", () => {
    expect(sorted(tally(defaultTests.map((t) => t.parameters.length)))).toEqual({
      1: 235,
      2: 29,
      3: 22,
      4: 21,
      5: 24,
      14: 1,
    });
    expect(defaultTests[0].parameters).toHaveLength(14);
    expect(sorted(tally(placeholders.map((t) => t.parameters.length)))).toEqual({
      1: 26,
      2: 17,
      3: 14,
      4: 20,
      5: 23,
    });
  });

  it("places the named tests around the placeholders", () => {
    expect(defaultTests[0].name).toBe("Complete Serum Count (CBC)");
    expect(defaultTests[7].name).toBe("C-reactive Protein (CRP)");
    expect(defaultTests[89].name).toBe("C-Reactive Protein (CRP)");
    expect(defaultTests[141].name).toBe("Complete Blood Count (CBC)");
    expect(defaultTests[242].name).toBe("Serum Bicarbonate");
    expect(defaultTests[331].name).toBe("Magnesium, Serum");
    const withComma = defaultTests
      .map((t, i) => [i, t.name] as const)
      .filter(([, name]) => name.includes(","));
    expect(withComma).toHaveLength(21);
    expect(withComma[0]).toEqual([311, "Liver Enzymes (AST, ALT)"]);
    expect(withComma[20]).toEqual([331, "Magnesium, Serum"]);
  });

  it("names the placeholders Test 1 to Test 100 with parameters in the five placeholder units", () => {
    const units = new Set(["g/dL", "cells/mcL", "U/L", "mmol/L", "mg/dL"]);
    placeholders.forEach((test, i) => {
      expect(test.name).toBe(`Test ${i + 1}`);
      test.parameters.forEach((parameter, j) => {
        expect(parameter.name).toBe(`Parameter ${j + 1}`);
        expect(units.has(parameter.unit)).toBe(true);
        expect(parameter.normal.min).toBeGreaterThan(0);
        expect(parameter.normal.max).toBeLessThan(100);
      });
    });
    expect(placeholders[0].parameters.map((p) => [p.name, p.unit])).toEqual([
      ["Parameter 1", "g/dL"],
    ]);
    expect(placeholders[1].parameters.map((p) => [p.name, p.unit])).toEqual([
      ["Parameter 1", "g/dL"],
      ["Parameter 2", "cells/mcL"],
    ]);
  });

  it("uses the 55 units in the stated numbers, both micro signs kept apart", () => {
    const singles = [
      "fL",
      "pg",
      "mL/min/1.73m2",
      "bpm",
      "g/cm\u00b2",
      "mL/min/1.73m\u00b2",
      "1:XX",
      "1:X",
      "IU/L",
      "cm/s",
      `millions/${MU}L`,
      `thousands/${MU}L`,
      "mg/24h",
      `${MU}IU/mL`,
      "kcal/day",
      "mL/min/1.73 m\u00b2",
      "g",
      "AU/mL",
      "mm/hour",
      "mL/min",
      "million/uL",
      "mOsm/kg",
      `${MICRO}U/mL`,
      "nmol/L",
      `${MICRO}mol/L`,
      `${MICRO}g/L`,
    ];
    const expected: Record<string, number> = {
      "mg/dL": 116,
      "U/L": 88,
      "g/dL": 78,
      "mmol/L": 61,
      "cells/mcL": 52,
      "ng/mL": 31,
      "%": 25,
      "pg/mL": 16,
      "IU/mL": 9,
      "U/mL": 9,
      "mIU/mL": 8,
      "ng/dL": 6,
      "": 6,
      "mEq/L": 5,
      "mg/L": 5,
      "mcg/dL": 5,
      [`${MU}g/dL`]: 4,
      seconds: 3,
      [`cells/${MU}L`]: 3,
      [`${MICRO}g/dL`]: 3,
      "mIU/L": 2,
      ratio: 2,
      L: 2,
      cm: 2,
      [`${MU}g/mL`]: 2,
      mm: 2,
      "mg/g creatinine": 2,
      [`${MU}mol/L`]: 2,
      "thousand/uL": 2,
      ...Object.fromEntries(singles.map((u) => [u, 1])),
    };
    expect(Object.keys(expected)).toHaveLength(55);
    expect(sorted(tally(allParameters.map((p) => p.unit)))).toEqual(
      sorted(new Map(Object.entries(expected))),
    );
  });

  it("has well-formed normal ranges, 71 of the named ones starting at 0", () => {
    for (const { normal } of allParameters) {
      expect(normal.min).toBeGreaterThanOrEqual(0);
      expect(normal.min).toBeLessThan(normal.max);
    }
    expect(named.flatMap((t) => t.parameters).filter((p) => p.normal.min === 0)).toHaveLength(71);
  });

  it.each([
    ["Complete Serum Count (CBC)", 0, "Red Blood Cell Count (RBC)", "cells/mcL", 4.5, 5.5],
    ["Complete Serum Count (CBC)", 7, "Platelet Count", "cells/mcL", 150000, 450000],
    ["Complete Serum Count (CBC)", 13, "Basophils", "%", 0.5, 1],
    ["Prothrombin Time (PT)", 1, "INR (International Normalized Ratio)", "ratio", 0.8, 1.2],
    ["Urine Analysis", 0, "Specific Gravity", "", 1.005, 1.03],
    ["Anti-Nuclear Antibodies (ANA)", 0, "ANA Titer", "1:XX", 0, 40],
    ["Antibody Titer", 0, "Antibody Titer", "1:X", 1, 40],
    ["Neutrophil-to-Lymphocyte Ratio (NLR)", 0, "NLR", "", 1, 3],
    ["Complete Blood Count (CBC)", 4, "Platelets", "thousand/uL", 150, 450],
    ["Liver Enzymes (AST, ALT)", 1, "ALT (Alanine Aminotransferase)", "U/L", 7, 56],
    ["Magnesium, Serum", 0, "Magnesium", "mg/dL", 1.7, 2.2],
  ] as const)("%s parameter %i is %s (%s, %d to %d)", (test, index, name, unit, min, max) => {
    const entry = defaultTests.find((t) => t.name === test);
    expect(entry?.parameters[index]).toEqual({ name, unit, normal: { min, max } });
  });
});

describe("seedDefaultTests", () => {
  afterEach(() => setTransport(null));

  it("turns each entry into a free numeric test with fresh identifiers", () => {
    const records = catalogueRecords();
    expect(records).toHaveLength(332);
    const ids = records.flatMap((r) => [r.id, ...r.parameters.map((p) => p.id)]);
    expect(new Set(ids).size).toBe(332 + 577);
    for (const id of ids)
      expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(Object.keys(records[0])).toEqual(["id", "name", "price", "parameters"]);
    expect(Object.keys(records[0].parameters[0])).toEqual([
      "id",
      "fieldType",
      "name",
      "unit",
      "normal",
      "choices",
    ]);
    records.forEach((record, i) => {
      expect(record.price).toBe(0);
      expect(record.name).toBe(defaultTests[i].name);
      record.parameters.forEach((parameter, j) => {
        const source = defaultTests[i].parameters[j];
        expect(parameter).toMatchObject({
          fieldType: "Numeric",
          name: source.name,
          unit: source.unit,
          normal: source.normal,
          choices: [],
        });
      });
    });
    expect(catalogueRecords()[0].id).not.toBe(records[0].id);
  });

  it("sends the whole catalogue in one call and fails with its rejection", async () => {
    const host = installFakeTransport().answer("tests_create_many", null);
    await expect(seedDefaultTests()).resolves.toBeUndefined();
    expect(host.names()).toEqual(["tests_create_many"]);
    expect((host.calls[0].args as { data: unknown[] }).data).toHaveLength(332);

    host.refuse("tests_create_many", "the command failed");
    await expect(seedDefaultTests()).rejects.toBe("the command failed");
  });
});
