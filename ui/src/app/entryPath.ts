// The host opens the window at its page file, "/index.html", which no route names: the first
// document of a run shows the home screen's path instead, without loading anything again.
export function entryPath(pathname: string): string {
  return pathname === "/index.html" ? "/" : pathname;
}

export function normaliseEntryPath(): void {
  const { pathname, search, hash } = window.location;
  const path = entryPath(pathname);
  if (path !== pathname)
    window.history.replaceState(window.history.state, "", path + search + hash);
}
