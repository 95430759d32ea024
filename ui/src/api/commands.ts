// The interface's road to the back end: one asynchronous method per command, built on the
// generated bindings. Methods of commands that answer a value return it; methods of commands
// that only write wait for the null answer and resolve with nothing. Rejections pass through.
import { commands as generated } from "@/bindings";

type Generated = typeof generated;
type MethodName = keyof Generated;

// Commands whose generated result type is exactly null (a `Patient | null` answer is a value).
type WriteOnly = {
  [K in MethodName]: [Awaited<ReturnType<Generated[K]>>] extends [null] ? K : never;
}[MethodName];

export type Commands = {
  [K in MethodName]: K extends WriteOnly
    ? (...args: Parameters<Generated[K]>) => Promise<void>
    : Generated[K];
};

// The compiler holds this table to the bindings: a write-only command missing here, or a value
// command listed here, does not build.
const writeOnly = {
  setToken: true,
  setLocale: true,
  uploadTemplate: true,
  setPrintPaperSettings: true,
  doctorsCreate: true,
  doctorsUpdate: true,
  doctorsDelete: true,
  patientsCreate: true,
  patientsUpdate: true,
  patientsDelete: true,
  testsCreate: true,
  testsCreateMany: true,
  testsUpdate: true,
  testsDelete: true,
  visitsCreate: true,
  visitsSetPrice: true,
  visitsSetNote: true,
  visitsSetParameterValue: true,
  visitsSetParameterNormal: true,
  visitsClose: true,
  visitsAddTest: true,
  visitsDeleteTest: true,
} as const satisfies Record<WriteOnly, true>;

type AnyMethod = (...args: unknown[]) => Promise<unknown>;

function buildCommands(): Commands {
  const out: Record<string, AnyMethod> = {};
  for (const name of Object.keys(generated) as MethodName[]) {
    const method = generated[name].bind(generated) as AnyMethod;
    out[name] = Object.hasOwn(writeOnly, name)
      ? async (...args) => {
          await method(...args);
        }
      : (...args) => method(...args);
  }
  return out as Commands;
}

export const commands: Commands = buildCommands();
