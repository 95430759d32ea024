import { commands } from "@/api/commands";
import type { TestsCreateOrUpdate } from "@/bindings";

import { type DefaultTest, defaultTests } from "./defaultTests";

// One record per catalogue entry, with fresh identifiers at every send: the back end tells a
// stored test by its name, never by these ids.
export function catalogueRecords(
  tests: readonly DefaultTest[] = defaultTests,
  newId: () => string = () => crypto.randomUUID(),
): TestsCreateOrUpdate[] {
  return tests.map((test) => ({
    id: newId(),
    name: test.name,
    price: 0,
    parameters: test.parameters.map((parameter) => ({
      id: newId(),
      fieldType: "Numeric",
      name: parameter.name,
      unit: parameter.unit,
      normal: { min: parameter.normal.min, max: parameter.normal.max },
      choices: [],
    })),
  }));
}

// The whole catalogue in one call; ends when the back end has handled every test.
export async function seedDefaultTests(): Promise<void> {
  await commands.testsCreateMany(catalogueRecords());
}
