// The one seam between the interface and the desktop host: commands, plug-in operations,
// host events and the few web-view facilities the screens use. Screens and tests reach the
// host through this module only.
import { z } from "zod";

import { assetProtocolOrigin, operations } from "./operations";
import { type DesktopEvent, transport } from "./transport";

export { operations } from "./operations";
export { type DesktopEvent, type DesktopTransport, setTransport } from "./transport";

// A back-end command by name with its argument object (keys in camelCase). The channel's
// promise is handed back unchanged: its answer, or the host's refusal text.
export function callCommand(name: string, args: unknown = {}): Promise<unknown> {
  return transport().invoke(name, args);
}

// The host rejects with a string; anything else (a thrown Error in a test) is turned into one.
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

async function operation<T>(name: string, args: unknown, reply: z.ZodType<T>): Promise<T> {
  const answer = await transport().invoke(name, args);
  const parsed = reply.safeParse(answer);
  if (!parsed.success) throw new Error(`the host's reply to ${name} has an unexpected form`);
  return parsed.data;
}

const nothing = z.unknown().transform(() => undefined);

export function appVersion(): Promise<string> {
  return operation(operations.appVersion, {}, z.string());
}

export type HttpMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export type HttpRequest = {
  method: HttpMethod;
  url: string;
  headers: Record<string, string>;
  body?: string;
};

const httpReply = z.object({
  status: z.number().int(),
  headers: z.record(z.string(), z.string()),
  body: z.string(),
});

export type HttpReply = z.infer<typeof httpReply>;

// A request made by the host's HTTP client: no cross-origin rules apply, but the host's URL
// scope does.
export function httpFetch(request: HttpRequest): Promise<HttpReply> {
  return operation(operations.httpFetch, request, httpReply);
}

// Opens an address with the system's default handler. Nobody waits for it and a refusal
// changes nothing on the page.
export function shellOpen(url: string): void {
  transport()
    .invoke(operations.shellOpen, { path: url })
    .catch(() => undefined);
}

export type DialogFilter = { name: string; extensions: string[] };
export type OpenDialogOptions = { multiple?: false; filters?: DialogFilter[] };

// The chosen file's path, or null when the user cancelled.
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  return operation(operations.dialogOpen, options, z.string().nullable());
}

export function readFile(path: string): Promise<Uint8Array> {
  return operation(operations.fsReadFile, { path }, z.instanceof(Uint8Array));
}

// The address under which the web view shows a local file that the host's asset scope allows.
export function localFileUrl(path: string): string {
  return `${assetProtocolOrigin}/${encodeURIComponent(path)}`;
}

export type WindowOptions = {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  focus: boolean;
  center: boolean;
};

// Why the host refused a new window: a window with that label is open already, or anything else.
export type WindowRefusal = "labelTaken" | "failed";

// The host's refusal of a window whose label an open window holds.
const labelTakenMessage = /^a window with the label ".*" exists already$/s;

// Nobody waits for the new window; a refusal goes to `onRefused` when given.
export function createWindow(
  options: WindowOptions,
  onRefused?: (reason: WindowRefusal) => void,
): void {
  transport()
    .invoke(operations.windowCreate, options)
    .catch((message: unknown) =>
      onRefused?.(
        typeof message === "string" && labelTakenMessage.test(message) ? "labelTaken" : "failed",
      ),
    );
}

export function closeWindow(): Promise<void> {
  return operation(operations.windowClose, {}, nothing);
}

export function printWindow(): Promise<void> {
  return operation(operations.windowPrint, {}, nothing);
}

const updateInfo = z.object({ version: z.string(), available: z.boolean() });

export type UpdateInfo = z.infer<typeof updateInfo>;

// The update the update service offers, or null when there is no newer version.
export function checkForUpdate(): Promise<UpdateInfo | null> {
  return operation(operations.updaterCheck, {}, updateInfo.nullable());
}

export function installUpdate(): Promise<void> {
  return operation(operations.updaterInstall, {}, nothing);
}

export function restartProcess(): Promise<void> {
  return operation(operations.processRestart, {}, nothing);
}

export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";

// One record in the application's log. Nobody waits for it and a refusal changes nothing. The
// message must hold no personal data, token or argument value.
export function writeLog(level: LogLevel, message: string): void {
  transport()
    .invoke(operations.logWrite, { level, message })
    .catch(() => undefined);
}

// Host events; the handler gets the payload. Answers the function that stops listening.
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  return transport().listen(event, (e: DesktopEvent) => handler(e.payload));
}

// The session and the locale change only through a fresh document, whose start-up reads them.
export function reloadDocument(): void {
  window.location.reload();
}

export function loadDocumentAt(path: string): void {
  window.location.assign(path);
}
