import type { UserEvent } from "@testing-library/user-event";

// Puts `text` into a field at the end of what it holds, as one input (a paste), which is much
// quicker than typing it key by key into a screen that is drawn again at every key.
export async function typeInto(user: UserEvent, field: HTMLElement, text: string): Promise<void> {
  await user.click(field);
  await user.paste(text);
}
