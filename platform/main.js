#!/usr/bin/env node
// Command line of the local platform; see README.md.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { DEFAULT_PORT, startPlatform } from './src/platform.js';

const USAGE = `usage: node main.js [--port N] [--data-dir DIR] [--max-requests N] [--max-seconds T]
  --port          listening port on 127.0.0.1 (env ORU_PLATFORM_PORT; default ${DEFAULT_PORT}; 0 picks a free one)
  --data-dir      folder of the key pair and update packages (env ORU_PLATFORM_DATA_DIR; default platform/.data)
  --max-requests  stop after answering N API requests (env ORU_PLATFORM_MAX_REQUESTS)
  --max-seconds   stop after T seconds (env ORU_PLATFORM_MAX_SECONDS)
The demo accounts' password is read from ORU_PLATFORM_DEMO_PASSWORD (default in README.md).`;

function fail(message) {
  process.stderr.write(`oru-platform: ${message}\n${USAGE}\n`);
  process.exit(2);
}

function wholeNumber(name, text, { min, max }) {
  if (text === undefined) return undefined;
  const value = /^\d+$/.test(text) ? Number(text) : NaN;
  if (!Number.isSafeInteger(value) || value < min || value > max) {
    fail(`${name} must be a whole number from ${min} to ${max}`);
  }
  return value;
}

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string' },
      'data-dir': { type: 'string' },
      'max-requests': { type: 'string' },
      'max-seconds': { type: 'string' },
      help: { type: 'boolean' },
    },
  }).values;
} catch (error) {
  fail(error.message);
}
if (args.help) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}

const env = process.env;
const here = path.dirname(fileURLToPath(import.meta.url));
const demoPassword = env.ORU_PLATFORM_DEMO_PASSWORD;
if (demoPassword === '') fail('ORU_PLATFORM_DEMO_PASSWORD must not be empty');

const options = {
  port: wholeNumber('--port', args.port ?? env.ORU_PLATFORM_PORT, { min: 0, max: 65535 }) ?? DEFAULT_PORT,
  dataDir: path.resolve(args['data-dir'] ?? env.ORU_PLATFORM_DATA_DIR ?? path.join(here, '.data')),
  maxRequests: wholeNumber('--max-requests', args['max-requests'] ?? env.ORU_PLATFORM_MAX_REQUESTS, {
    min: 1,
    max: Number.MAX_SAFE_INTEGER,
  }),
  maxSeconds: wholeNumber('--max-seconds', args['max-seconds'] ?? env.ORU_PLATFORM_MAX_SECONDS, {
    min: 1,
    max: 2 ** 31 / 1000,
  }),
  demoPassword,
  log: (line) => process.stdout.write(`${new Date().toISOString()} oru-platform: ${line}\n`),
};

let platform;
try {
  platform = await startPlatform(options);
} catch (error) {
  const reason = error.code === 'EADDRINUSE' ? `port ${options.port} is in use` : error.message;
  process.stderr.write(`oru-platform: cannot start: ${reason}\n`);
  process.exit(1);
}
options.log(`data folder ${options.dataDir}`);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => platform.close());
}
await platform.closed;
process.exit(0);
