// The update service: the offer configured through the control API, the answer of the update
// check, and the package download. Packages are placed in the data folder's "updates" folder
// by the signing tooling; the platform only hands them out.
import fs from 'node:fs';
import path from 'node:path';
import { HttpError } from './http_util.js';

export const UPDATES_FOLDER = 'updates';
export const PACKAGE_PATH = '/update-packages/';

const SEMVER =
  /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$/;
const PACKAGE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;
const PATH_SEGMENT = /^[A-Za-z0-9_.-]+$/;

export function parseVersion(text) {
  const match = typeof text === 'string' ? SEMVER.exec(text) : null;
  if (!match) return null;
  return {
    core: [match[1], match[2], match[3]].map(BigInt),
    pre: match[4] === undefined ? [] : match[4].split('.'),
  };
}

function compareIdentifiers(a, b) {
  const numericA = /^\d+$/.test(a);
  const numericB = /^\d+$/.test(b);
  if (numericA && numericB) return BigInt(a) < BigInt(b) ? -1 : BigInt(a) > BigInt(b) ? 1 : 0;
  if (numericA !== numericB) return numericA ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Semantic-version precedence: negative when a comes first, positive when b does.
export function compareVersions(a, b) {
  for (let i = 0; i < 3; i += 1) {
    if (a.core[i] !== b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
  }
  if (a.pre.length === 0 || b.pre.length === 0) return b.pre.length - a.pre.length;
  for (let i = 0; i < Math.min(a.pre.length, b.pre.length); i += 1) {
    const order = compareIdentifiers(a.pre[i], b.pre[i]);
    if (order !== 0) return order;
  }
  return a.pre.length - b.pre.length;
}

export function makeUpdateService(dataDir) {
  const folder = path.join(dataDir, UPDATES_FOLDER);
  fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  let offer = null;

  return {
    folder,

    get offer() {
      return offer;
    },

    // Validates and installs an offer: {version, notes?, signature, file}, the file being the
    // name of a package in the updates folder.
    configure(body) {
      if (typeof body !== 'object' || body === null || Array.isArray(body)) {
        throw new HttpError(400, 'Expected an object {version, notes, signature, file}');
      }
      const { version, notes = '', signature, file } = body;
      if (!parseVersion(version)) throw new HttpError(400, '"version" must be a semantic version');
      if (typeof notes !== 'string') throw new HttpError(400, '"notes" must be a text');
      if (typeof signature !== 'string' || signature === '') {
        throw new HttpError(400, '"signature" must be a non-empty text');
      }
      if (typeof file !== 'string' || !PACKAGE_NAME.test(file)) {
        throw new HttpError(400, '"file" must be the bare name of a file in the updates folder');
      }
      const stat = fs.statSync(path.join(folder, file), { throwIfNoEntry: false });
      if (!stat?.isFile()) throw new HttpError(400, `No package "${file}" in the updates folder`);
      offer = { version, notes, signature, file };
    },

    clear() {
      offer = null;
    },

    // Answer of GET /updates/Oru/{target}/{arch}/{current_version}: null for "no update".
    check(target, arch, currentVersion, publicOrigin) {
      const current = parseVersion(currentVersion);
      if (!PATH_SEGMENT.test(target) || !PATH_SEGMENT.test(arch) || !current) {
        throw new HttpError(400, 'Expected /updates/Oru/{target}/{arch}/{semantic version}');
      }
      if (!offer || compareVersions(parseVersion(offer.version), current) <= 0) return null;
      return {
        version: offer.version,
        notes: offer.notes,
        url: `${publicOrigin}${PACKAGE_PATH}${encodeURIComponent(offer.file)}`,
        signature: offer.signature,
      };
    },

    // Bytes of the offered package, or null when the name is not the one offered. With
    // `tampered` one byte is changed, so that the signature no longer matches.
    packageBytes(name, tampered) {
      if (!offer || name !== offer.file) return null;
      const bytes = fs.readFileSync(path.join(folder, offer.file));
      if (tampered && bytes.length > 0) bytes[bytes.length >> 1] ^= 0xff;
      return bytes;
    },
  };
}
