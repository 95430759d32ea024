import { QueryObserver } from "@tanstack/react-query";
import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { printPaperSettingsQuery } from "@/api/queries";
import { setTransport } from "@/platform";
import { type FakeTransport, installFakeTransport } from "@/platform/fake";

import { defaultPrintPaperSettings, printPaperSettingsAtom } from "./atoms";
import { createQueryClient } from "./queryClient";

let host: FakeTransport;
beforeEach(() => {
  host = installFakeTransport();
});
afterEach(() => setTransport(null));

describe("re-reading the print settings", () => {
  it("reads nothing when mounted, and the stored settings into the atom when invalidated", async () => {
    const store = createStore();
    const atStart = { ...defaultPrintPaperSettings, name: "Central Lab" };
    store.set(printPaperSettingsAtom, atStart);
    const saved = {
      ...atStart,
      mode: "Predesigned" as const,
      templatePath: "/home/lab/template.png",
    };
    host.answer("get_print_paper_settings", saved);
    const client = createQueryClient(() => undefined);

    const observer = new QueryObserver(client, printPaperSettingsQuery(store));
    const stop = observer.subscribe(() => undefined);
    await Promise.resolve();
    expect(host.callsTo("get_print_paper_settings")).toEqual([]);
    expect(observer.getCurrentResult().data).toEqual(atStart);

    await client.invalidateQueries({ queryKey: ["getPrintPaperSettings"] });

    expect(host.callsTo("get_print_paper_settings")).toEqual([{}]);
    expect(store.get(printPaperSettingsAtom)).toEqual(saved);
    stop();
  });
});
