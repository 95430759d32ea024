// Small helpers for answering requests with JSON and reading bounded JSON bodies.

export const BODY_LIMIT = 1024 * 1024;

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export function sendJson(res, status, value) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
  });
  res.end(body);
}

export function sendStatus(res, status) {
  res.writeHead(status, { 'Content-Length': 0 });
  res.end();
}

export async function readJsonBody(req) {
  return parseJson(await readBodyText(req));
}

// undefined for an empty body, else as readJsonBody.
export async function readOptionalJsonBody(req) {
  const text = await readBodyText(req);
  return text === '' ? undefined : parseJson(text);
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, 'Request body is not JSON');
  }
}

async function readBodyText(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > BODY_LIMIT) throw new HttpError(413, 'Request body too large');
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString('utf8');
}
