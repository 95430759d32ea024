// Keeps `printPaperSettingsAtom` as stored: invalidating the print settings' query (after a save
// or a template upload) reads the settings again and puts them into the atom, so the next
// printout uses them. The start-up has read them already, so nothing is read before that.
import { useQuery } from "@tanstack/react-query";
import { useStore } from "jotai";

import { printPaperSettingsQuery } from "@/api/queries";

export function usePrintPaperSettingsRefresh(enabled: boolean): void {
  const store = useStore();
  useQuery({ ...printPaperSettingsQuery(store), enabled });
}
