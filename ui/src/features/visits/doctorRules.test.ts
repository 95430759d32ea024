import { describe, expect, it } from "vitest";

import {
  initialSendState,
  rankOptions,
  type SendEvent,
  type SendState,
  sendStep,
  takeTypedDoctor,
} from "./doctorRules";

const items = (...labels: string[]) => labels.map((label) => ({ value: label, label }));
const labels = (list: { label: string }[]) => list.map((i) => i.label);
const thirty = Array.from({ length: 30 }, (_, i) => `Doctor ${String(i + 1).padStart(2, "0")}`);

describe("rankOptions", () => {
  it.each([
    ["empty query: list order, at most the limit", items(...thirty), "", 25, thirty.slice(0, 25)],
    [
      "exact name first, then names starting with it",
      items("Ali Hassan", "Ali", "Ali Karim"),
      "ali",
      25,
      ["Ali", "Ali Hassan", "Ali Karim"],
    ],
    [
      "a start before two that hold it, those in list order",
      items("Sara Ali", "Alia Noor", "Omar Ali"),
      "  ALI ",
      25,
      ["Alia Noor", "Sara Ali", "Omar Ali"],
    ],
    ["names that do not hold it are left out", items("Huda", "Zaid"), "ali", 25, []],
    ["the limit applies after ranking", items("Sara Ali", "Ali"), "ali", 1, ["Ali"]],
  ])("%s", (_label, list, query, limit, expected) => {
    expect(labels(rankOptions(list, query, limit))).toEqual(expected);
  });

  it("ranks a shortcut match between starts and contained labels", () => {
    const list = [
      { value: "a", label: "Has xy inside" },
      { value: "b", label: "Other", shortcut: "XY" },
      { value: "c", label: "xy first" },
    ];
    expect(rankOptions(list, "xy", 25).map((i) => i.value)).toEqual(["c", "b", "a"]);
  });
});

describe("takeTypedDoctor", () => {
  it.each([
    [
      "a new name is listed and created",
      ["Ali"],
      "Huda Saleh",
      { list: ["Ali", "Huda Saleh"], name: "Huda Saleh", create: true },
    ],
    [
      "commas are dropped, blanks kept",
      [],
      " Dr. Omar, Karim ",
      { list: [" Dr. Omar Karim "], name: " Dr. Omar Karim ", create: true },
    ],
    [
      "a stored name picks the stored doctor",
      ["Ali", "Huda"],
      "Huda",
      { list: ["Ali", "Huda"], name: "Huda", create: false },
    ],
    [
      "a stored name typed with commas too",
      ["Ali Karim"],
      "Ali, Karim",
      { list: ["Ali Karim"], name: "Ali Karim", create: false },
    ],
    ["only commas is no doctor", ["Ali"], ",,", { list: ["Ali"], name: "", create: false }],
  ])("%s", (_label, list, typed, expected) => {
    expect(takeTypedDoctor(list, typed)).toEqual(expected);
  });
});

describe("sendStep", () => {
  const loading: SendState = { status: "Loading", sent: true, timer: true };
  const failed: SendState = { status: "Failed", sent: true, timer: false };
  const succeeded: SendState = { status: "Succeed", sent: true, timer: false };

  it.each<[string, SendState, SendEvent, SendState, string[]]>([
    [
      "press opens the dialog",
      initialSendState,
      { type: "press" },
      initialSendState,
      ["openDialog"],
    ],
    ["press while loading does nothing", loading, { type: "press" }, loading, []],
    ["press after a failure starts again", failed, { type: "press" }, failed, ["openDialog"]],
    ["press after a success starts again", succeeded, { type: "press" }, succeeded, ["openDialog"]],
    [
      "cancelling the dialog changes nothing",
      initialSendState,
      { type: "cancel" },
      initialSendState,
      [],
    ],
    ["a failed read changes nothing", failed, { type: "readFailed" }, failed, []],
    [
      "a file too large is told, nothing changes",
      initialSendState,
      { type: "tooLarge" },
      initialSendState,
      ["tellTooLarge"],
    ],
    [
      "emitting waits for the acknowledgement",
      initialSendState,
      { type: "emitted" },
      loading,
      ["startTimer"],
    ],
    [
      "with no realtime client it waits the same",
      succeeded,
      { type: "emitted" },
      loading,
      ["startTimer"],
    ],
    ["a running wait is not started again", loading, { type: "emitted" }, loading, []],
    ["ack before the time-out succeeds", loading, { type: "ack" }, succeeded, ["clearTimer"]],
    ["the time-out fails", loading, { type: "timeout" }, failed, []],
    ["ack after the time-out still succeeds", failed, { type: "ack" }, succeeded, []],
    [
      "ack with nothing sent is no success",
      initialSendState,
      { type: "ack" },
      initialSendState,
      [],
    ],
  ])("%s", (_label, before, event, after, effects) => {
    expect(sendStep(before, event)).toEqual({ state: after, effects });
  });
});
