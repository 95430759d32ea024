// An in-memory stand-in for the desktop host, for tests: records every call and answers from
// a table set by the test. A name the table does not hold is refused, as the host refuses an
// unknown command.
import { type DesktopEvent, type DesktopTransport, setTransport } from "./transport";

export type RecordedCall = { name: string; args: unknown };
type Answer = (args: unknown) => unknown;

export class FakeTransport implements DesktopTransport {
  readonly calls: RecordedCall[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly listeners = new Map<string, Set<(event: DesktopEvent) => void>>();

  // Resolve `name` with `value`, or with what `value` gives for the call's arguments.
  answer(name: string, value: unknown): this {
    this.answers.set(name, typeof value === "function" ? (value as Answer) : () => value);
    return this;
  }

  // Reject `name` with the host's message.
  refuse(name: string, message: string): this {
    this.answers.set(name, () => Promise.reject(message));
    return this;
  }

  // Leave every call to `name` pending, as a call whose answer never comes (a request that
  // hangs). A command that fails inside its task is rejected by the host: use `refuse`.
  hang(name: string): this {
    this.answers.set(name, () => new Promise<never>(() => {}));
    return this;
  }

  invoke(name: string, args: unknown): Promise<unknown> {
    this.calls.push({ name, args });
    const answer = this.answers.get(name);
    if (!answer) return Promise.reject(`unknown command ${name}`);
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  listen(event: string, handler: (event: DesktopEvent) => void): () => void {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    set.add(handler);
    return () => {
      set.delete(handler);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ event, payload });
  }

  callsTo(name: string): unknown[] {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }
}

export function installFakeTransport(): FakeTransport {
  const fake = new FakeTransport();
  setTransport(fake);
  return fake;
}
