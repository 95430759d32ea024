// Requests to the laboratory's online platform. None of them looks at the HTTP status: the
// body is read as JSON whatever the status, and a body that is not JSON fails the request.
import { server } from "@/config/constants";
import { httpFetch } from "@/platform";

function bearer(token: string): Record<string, string> {
  return { Authorization: `Bearer ${token}` };
}

function parseJson(text: string): unknown {
  return JSON.parse(text) as unknown;
}

// Through the host's HTTP client, so the host's URL scope applies.
export async function postLogin(username: string, password: string): Promise<unknown> {
  const reply = await httpFetch({
    method: "POST",
    url: server("/accounts/login"),
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username, password, clientType: "Oru" }),
  });
  return parseJson(reply.body);
}

// Through the host's HTTP client; sent at start-up.
export async function getDoctorConnectionsThroughHost(token: string): Promise<unknown> {
  const reply = await httpFetch({
    method: "GET",
    url: server("/connections/doctor-oru"),
    headers: bearer(token),
  });
  return parseJson(reply.body);
}

// Through the web view's own request function (the platform answers the app origin's CORS
// preflight).
async function getThroughWebView(path: string, token: string): Promise<unknown> {
  const response = await fetch(server(path), { headers: bearer(token) });
  return parseJson(await response.text());
}

export function getProfile(token: string): Promise<unknown> {
  return getThroughWebView("/accounts/profile", token);
}

export function getDoctorConnections(token: string): Promise<unknown> {
  return getThroughWebView("/connections/doctor-oru", token);
}
