// Every plug-in and framework operation the interface calls, by role. The host's names live
// here and nowhere else, so a renamed operation is a one-line change.
export const operations = {
  appVersion: "app:version",
  httpFetch: "http:fetch",
  shellOpen: "shell:open",
  dialogOpen: "dialog:open",
  fsReadFile: "fs:read_file",
  windowCreate: "webview:create",
  windowClose: "window:close",
  windowPrint: "window:print",
  updaterCheck: "updater:check",
  updaterInstall: "updater:install",
  processRestart: "process:restart",
  logWrite: "log:write",
} as const;

export type Operation = (typeof operations)[keyof typeof operations];

// The asset protocol under which the web view may show a local file inside the host's scope.
export const assetProtocolOrigin = "asset://localhost";
