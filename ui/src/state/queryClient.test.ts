import { MutationObserver } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createQueryClient } from "./queryClient";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("query cache", () => {
  it("retries a failed query after 1, 2 and 4 seconds, then reports the failure once", async () => {
    const reported = vi.fn();
    const client = createQueryClient(reported);
    const read = vi.fn(() => Promise.reject("the command failed"));

    const outcome = client
      .fetchQuery({ queryKey: ["patientsStatistics"], queryFn: read })
      .catch((e: unknown) => e);

    await vi.advanceTimersByTimeAsync(0);
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(read).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(read).toHaveBeenCalledTimes(3);
    expect(reported).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(4000);
    expect(read).toHaveBeenCalledTimes(4);

    expect(await outcome).toBe("the command failed");
    expect(reported).toHaveBeenCalledTimes(1);
    expect(reported).toHaveBeenCalledWith("the command failed");
  });

  // Which reads are quiet is each read's own (api/queries).
  it("does not report a failed query marked silent", async () => {
    const queryKey = ["patientsStatistics"];
    const meta = { silent: true };
    const reported = vi.fn();
    const client = createQueryClient(reported);

    const outcome = client
      .fetchQuery({ queryKey, queryFn: () => Promise.reject("no"), meta })
      .catch(() => "failed");
    await vi.advanceTimersByTimeAsync(10_000);

    expect(await outcome).toBe("failed");
    expect(reported).not.toHaveBeenCalled();
  });

  it("reports a refused write once, without retrying it", async () => {
    const queryFailed = vi.fn();
    const writeFailed = vi.fn();
    const client = createQueryClient(queryFailed, writeFailed);
    const write = vi.fn(() => Promise.reject("refused"));

    const outcome = new MutationObserver(client, { mutationFn: write })
      .mutate()
      .catch(() => "failed");
    await vi.advanceTimersByTimeAsync(10_000);

    expect(await outcome).toBe("failed");
    expect(write).toHaveBeenCalledTimes(1);
    expect(writeFailed).toHaveBeenCalledTimes(1);
    expect(writeFailed).toHaveBeenCalledWith("refused");
    expect(queryFailed).not.toHaveBeenCalled();
  });

  it.each([
    ["handles its failure itself", { onError: vi.fn() }],
    ["is marked silent", { meta: { silent: true } }],
  ])("leaves a refused write alone whose screen %s", async (_, options) => {
    const writeFailed = vi.fn();
    const client = createQueryClient(vi.fn(), writeFailed);

    const outcome = new MutationObserver<unknown, unknown, void>(client, {
      mutationFn: () => Promise.reject("refused"),
      ...options,
    })
      .mutate()
      .catch(() => "failed");
    await vi.advanceTimersByTimeAsync(0);

    expect(await outcome).toBe("failed");
    expect(writeFailed).not.toHaveBeenCalled();
  });
});
