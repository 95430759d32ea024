// The signing key pair of session tokens. It is made once and kept in the data folder: the
// application stores the public key only on its first start, so a new pair at every start of
// the platform would make every later login look forged to it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

export const PRIVATE_KEY_FILE = 'auth-private-key.pem';

function writeNewKeyFile(file) {
  const { privateKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
  const pem = privateKey.export({ type: 'pkcs8', format: 'pem' });
  // Written aside and linked into place, so that a crash leaves no half key behind and two
  // platforms started together on one folder end up with the same pair.
  const scratch = `${file}.${process.pid}.${crypto.randomBytes(6).toString('hex')}`;
  const fd = fs.openSync(scratch, 'wx', 0o600);
  try {
    fs.writeSync(fd, pem);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  try {
    fs.linkSync(scratch, file);
  } catch (error) {
    if (error.code !== 'EEXIST') throw error;
  } finally {
    fs.unlinkSync(scratch);
  }
}

export function loadOrCreateKeyPair(dataDir) {
  const file = path.join(dataDir, PRIVATE_KEY_FILE);
  if (!fs.existsSync(file)) writeNewKeyFile(file);
  let privateKey;
  try {
    privateKey = crypto.createPrivateKey(fs.readFileSync(file));
  } catch {
    privateKey = undefined;
  }
  if (!privateKey || privateKey.asymmetricKeyType !== 'rsa') {
    // Never replaced silently: a new pair would invalidate the key every installed
    // application already holds.
    throw new Error(
      `${file} holds no RSA private key; move it away to have a new key pair made ` +
        '(applications that stored the old public key must then be given the new one)',
    );
  }
  const publicKey = crypto.createPublicKey(privateKey);
  return {
    privateKey,
    publicKey,
    publicKeyPem: publicKey.export({ type: 'spki', format: 'pem' }),
  };
}
