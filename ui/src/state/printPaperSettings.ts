// Keeps `printPaperSettingsAtom` as stored: invalidating "getPrintPaperSettings" (after a save
// or a template upload) reads the settings again and puts them into the atom, so the next
// printout uses them. The start-up has read them already, so nothing is read before that.
import { useQuery, type UseQueryOptions } from "@tanstack/react-query";
import { useStore } from "jotai";

import { commands } from "@/api/commands";
import type { PrintPaperSettings } from "@/bindings";
import { printPaperSettingsAtom } from "./atoms";
import { queryKeys } from "./queryClient";

type Store = ReturnType<typeof useStore>;

export function printPaperSettingsQuery(store: Store): UseQueryOptions<PrintPaperSettings> {
  return {
    queryKey: [queryKeys.getPrintPaperSettings],
    queryFn: async () => {
      const settings = await commands.getPrintPaperSettings();
      store.set(printPaperSettingsAtom, settings);
      return settings;
    },
    initialData: () => store.get(printPaperSettingsAtom),
    staleTime: Infinity,
  };
}

export function usePrintPaperSettingsRefresh(enabled: boolean): void {
  const store = useStore();
  useQuery({ ...printPaperSettingsQuery(store), enabled });
}
