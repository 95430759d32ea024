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
