import { QueryClient } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";

import { savesSettled, visitSaveKey } from "./saves";

// A write of the mutation cache that answers when `finish` is called, with success or refusal.
function startWrite(client: QueryClient, mutationKey: readonly unknown[]) {
  let finish: (ok: boolean) => void = () => undefined;
  const answered = new Promise<void>((resolve, reject) => {
    finish = (ok) => (ok ? resolve() : reject(new Error("refused")));
  });
  const mutation = client
    .getMutationCache()
    .build(client, { mutationKey: [...mutationKey], mutationFn: () => answered });
  mutation.execute(undefined).catch(() => undefined);
  return finish;
}

// Whether the promise has resolved once pending callbacks have run.
async function isDone(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await new Promise((resolve) => setTimeout(resolve, 10));
  return done;
}

describe("savesSettled", () => {
  it("resolves at once when nothing is being written", async () => {
    expect(await isDone(savesSettled(new QueryClient()))).toBe(true);
  });

  it("ignores writes of other keys", async () => {
    const client = new QueryClient();
    startWrite(client, ["print"]);
    expect(await isDone(savesSettled(client))).toBe(true);
  });

  it.each([
    ["every write stored", [true, true]],
    ["the first refused", [false, true]],
    ["the last refused", [true, false]],
  ])("waits for the last of two running writes: %s", async (_label, outcomes) => {
    const client = new QueryClient();
    const finishes = [startWrite(client, visitSaveKey), startWrite(client, visitSaveKey)];
    const settled = savesSettled(client);
    expect(await isDone(settled)).toBe(false);
    finishes[0](outcomes[0]);
    expect(await isDone(settled)).toBe(false);
    finishes[1](outcomes[1]);
    expect(await isDone(settled)).toBe(true);
  });
});
