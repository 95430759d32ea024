// Session tokens: compact RS256 JSON Web Tokens carrying what the application checks
// (userId, clientType, exp) and nothing it refuses (no aud).
import crypto from 'node:crypto';

const BASE64URL = /^[A-Za-z0-9_-]+$/;

export function nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

export function signToken(claims, privateKey) {
  const header = Buffer.from(JSON.stringify({ alg: 'RS256', typ: 'JWT' })).toString('base64url');
  const payload = Buffer.from(JSON.stringify(claims)).toString('base64url');
  const signature = crypto.sign('sha256', Buffer.from(`${header}.${payload}`), privateKey);
  return `${header}.${payload}.${signature.toString('base64url')}`;
}

function decodeJson(part) {
  try {
    return JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
  } catch {
    return undefined;
  }
}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The claims of a token this platform signed and that has not expired, else null.
export function verifyToken(token, publicKey) {
  if (typeof token !== 'string') return null;
  const parts = token.split('.');
  if (parts.length !== 3 || !parts.every((part) => BASE64URL.test(part))) return null;
  const header = decodeJson(parts[0]);
  if (!isObject(header) || header.alg !== 'RS256') return null;
  const signed = Buffer.from(`${parts[0]}.${parts[1]}`);
  if (!crypto.verify('sha256', signed, publicKey, Buffer.from(parts[2], 'base64url'))) return null;
  const claims = decodeJson(parts[1]);
  if (!isObject(claims)) return null;
  if (typeof claims.userId !== 'string' || typeof claims.clientType !== 'string') return null;
  if (typeof claims.exp !== 'number' || claims.exp < nowSeconds()) return null;
  return claims;
}

// "Bearer <token>" → the token's claims, else null.
export function claimsOfRequest(req, publicKey) {
  const header = req.headers.authorization;
  if (typeof header !== 'string' || !header.startsWith('Bearer ')) return null;
  return verifyToken(header.slice('Bearer '.length), publicKey);
}
