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

    const outcome = client.fetchQuery({ queryKey: ["patientsStatistics"], queryFn: read }).catch((e: unknown) => e);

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

  it("does not report a query marked silent", async () => {
    const reported = vi.fn();
    const client = createQueryClient(reported);

    const outcome = client
      .fetchQuery({ queryKey: ["version"], queryFn: () => Promise.reject("no"), meta: { silent: true } })
      .catch(() => "failed");
    await vi.advanceTimersByTimeAsync(10_000);

    expect(await outcome).toBe("failed");
    expect(reported).not.toHaveBeenCalled();
  });

  it("neither retries nor reports a failed mutation", async () => {
    const reported = vi.fn();
    const client = createQueryClient(reported);
    const write = vi.fn(() => Promise.reject("refused"));

    const outcome = new MutationObserver(client, { mutationFn: write }).mutate().catch(() => "failed");
    await vi.advanceTimersByTimeAsync(10_000);

    expect(await outcome).toBe("failed");
    expect(write).toHaveBeenCalledTimes(1);
    expect(reported).not.toHaveBeenCalled();
  });
});
