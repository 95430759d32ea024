// @vitest-environment jsdom
import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { ResultsPaperPanel } from "@/features/settings/ResultsPaperPanel";
import { installFakeTransport } from "@/platform/fake";
import { renderScreen } from "@/testing/renderScreen";

describe("printing the sample when the host refuses the print window", () => {
  it.each([
    [
      "a printout is open",
      'a window with the label "print" exists already',
      "A printout is still open: finish or cancel it first",
      "Done",
    ],
    [
      "the window could not be made",
      "the window could not be created",
      "The action could not be completed",
      "Error",
    ],
  ])("when %s, tells the user so", async (_, refusal, message, title) => {
    const fake = installFakeTransport().refuse("webview:create", refusal);
    const { container } = renderScreen(<ResultsPaperPanel />, { fake });
    fireEvent.click(container.querySelector("[data-print-sample]")!);
    const shown = await screen.findByText(message);
    // Titled as an information or as an error.
    expect(within(shown.closest(".mantine-Notification-root")!).getByText(title)).toBeTruthy();
    expect(fake.callsTo("webview:create")).toHaveLength(1);
    expect(window.localStorage.getItem("visit")).not.toBeNull();
  });
});
