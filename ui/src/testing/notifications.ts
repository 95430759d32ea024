// The notifications on screen, each as its title and message joined by ": ", in a fixed
// (sorted) order, so that a test can say exactly which ones are shown whatever their order in
// the stack.
export function shownNotifications(): string[] {
  return [...document.querySelectorAll<HTMLElement>(".mantine-Notification-root")]
    .map((note) => {
      const title = note.querySelector(".mantine-Notification-title")?.textContent ?? "";
      const message = note.querySelector(".mantine-Notification-description")?.textContent ?? "";
      return `${title}: ${message}`;
    })
    .sort();
}
