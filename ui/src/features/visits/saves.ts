import type { QueryClient } from "@tanstack/react-query";

// The visit screen's writes that a printout must hold (the results and the note) carry this key.
export const visitSaveKey = ["visitSave"] as const;

// Resolves once no write with the key is running: at once when none is, else when the last
// one still running has answered (stored or refused).
export function savesSettled(
  queryClient: QueryClient,
  mutationKey: readonly unknown[] = visitSaveKey,
): Promise<void> {
  const running = () => queryClient.isMutating({ mutationKey: [...mutationKey] }) > 0;
  if (!running()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = queryClient.getMutationCache().subscribe(() => {
      if (running()) return;
      stop();
      resolve();
    });
  });
}
