// The demo accounts. Their password is a setting; only a salted scrypt hash of it is kept,
// in memory. Identifiers are fixed so that tokens and doctor connections stay valid across
// restarts.
import crypto from 'node:crypto';
import { promisify } from 'node:util';

const scrypt = promisify(crypto.scrypt);
const KEY_LENGTH = 32;

export const DEFAULT_DEMO_PASSWORD = 'oru-demo';

const DEMO_ACCOUNTS = [
  {
    userId: '5d0b8f5e-3c1a-4e7b-9a42-6f1d2c3b4a01',
    username: 'demo',
    fullName: 'Demo Laboratory',
    address: 'Demo Street 1',
    connections: [{ id: 'c6a1e2f3-7b8d-4c9e-8f01-2a3b4c5d6e01', doctorName: 'Dr. Demo Doctor' }],
  },
  {
    // Signs in with a phone number, the form most platform accounts have.
    userId: '5d0b8f5e-3c1a-4e7b-9a42-6f1d2c3b4a02',
    username: '07701234567',
    fullName: 'Demo Phone Laboratory',
    address: 'Demo Street 2',
    connections: [],
  },
];

async function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  return { salt, hash: await scrypt(password, salt, KEY_LENGTH) };
}

export async function makeAccounts(demoPassword) {
  const accounts = await Promise.all(
    DEMO_ACCOUNTS.map(async (account) => ({ ...account, secret: await hashPassword(demoPassword) })),
  );
  return {
    usernames: accounts.map((account) => account.username),

    // The account for these credentials, else null.
    async signIn(username, password) {
      const account = accounts.find((candidate) => candidate.username === username);
      if (!account) return null;
      const given = await scrypt(password, account.secret.salt, KEY_LENGTH);
      return crypto.timingSafeEqual(given, account.secret.hash) ? account : null;
    },

    byUserId(userId) {
      return accounts.find((account) => account.userId === userId) ?? null;
    },
  };
}
