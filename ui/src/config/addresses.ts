// The platform's addresses as the build receives them (ORU_API_URL) and as the page uses them.
// Kept free of browser and build-tool imports: both vite.config.ts and the page read it.

export type PlatformAddresses = {
  // Prefix of every platform request path, without a trailing slash.
  apiBaseUrl: string;
  // The realtime server: the API's origin in its WebSocket form. Only the origin, because
  // socket.io-client reads a path in this address as a namespace.
  socketServerUrl: string;
  // What the page's content-security policy must let it connect to.
  connectSources: string[];
};

export const defaultApiUrl = "http://localhost:3000";

export function platformAddresses(raw: string): PlatformAddresses {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error(`ORU_API_URL must be an absolute http or https address, got "${raw}"`);
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    throw new Error(`ORU_API_URL must use http or https, got "${raw}"`);
  }
  if (url.username || url.password || url.search || url.hash) {
    throw new Error(`ORU_API_URL must not carry credentials, a query or a fragment, got "${raw}"`);
  }
  const apiBaseUrl = (url.origin + url.pathname).replace(/\/+$/, "");
  const socketServerUrl = `${url.protocol === "https:" ? "wss:" : "ws:"}//${url.host}`;
  return { apiBaseUrl, socketServerUrl, connectSources: [url.origin, socketServerUrl] };
}

// The messaging service's click-to-chat page, in front of which a patient's phone number is
// put (ORU_CHAT_URL). Only an https address with a host is taken, so what the shell is asked
// to open is always a web page, whatever the stored number holds.
export const defaultChatUrl = "https://chat.example.org/";

export function chatUrlPrefix(raw: string): string {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error(`ORU_CHAT_URL must be an absolute https address, got "${raw}"`);
  }
  if (url.protocol !== "https:" || url.hostname === "") {
    throw new Error(`ORU_CHAT_URL must use https, got "${raw}"`);
  }
  if (url.username || url.password || raw.includes("#")) {
    throw new Error(`ORU_CHAT_URL must not carry credentials or a fragment, got "${raw}"`);
  }
  return raw;
}

// The embeddable page of the demo videos on the public video service. The page's
// content-security policy lets exactly this address into a frame, and nothing else.
export const demoVideosUrl = "https://video.example.org/embed/quorvantis-oru-demos";
