'use strict';
// Local test certificate authority and the server certificate of every host,
// made with the openssl command. The CA is name-constrained to loopback
// (IP 127.0.0.0/8 and DNS localhost), so even when it is trusted machine-wide
// it cannot vouch for any other name.
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');
const config = require('./config');

const CA_SUBJECT = '/O=Velmora development/CN=Velmora Platform Emulator Test CA';

function openssl(args, opts = {}) {
  return execFileSync('openssl', args, { stdio: ['ignore', 'pipe', 'pipe'], ...opts });
}

function writeConf(dir, name, text) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return file;
}

function serial() {
  return '0x' + crypto.randomBytes(16).toString('hex').replace(/^[89a-f]/, '7');
}

// Makes a CA key and self-signed certificate. nameConstraints: an openssl
// nameConstraints value or null for an unconstrained CA.
function makeCa(dir, { subject = CA_SUBJECT, nameConstraints = null, days = 3650 } = {}) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const key = path.join(dir, 'ca.key');
  const crt = path.join(dir, 'ca.crt');
  const conf = writeConf(dir, 'ca.cnf', [
    '[req]', 'distinguished_name = dn', 'x509_extensions = v3_ca', 'prompt = no', '[dn]',
    '[v3_ca]',
    'basicConstraints = critical, CA:TRUE, pathlen:0',
    'keyUsage = critical, keyCertSign, cRLSign',
    'subjectKeyIdentifier = hash',
    ...(nameConstraints ? [`nameConstraints = critical, ${nameConstraints}`] : []),
    '',
  ].join('\n'));
  openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', crt, '-days', String(days), '-subj', subject, '-set_serial', serial(),
    '-config', conf]);
  fs.chmodSync(key, 0o600);
  fs.unlinkSync(conf);
  return { key, crt };
}

// Issues a server certificate signed by the CA in caDir for the given
// subjectAltName (for example "IP:127.0.0.1,DNS:localhost").
function issueServerCert(caDir, outDir, { san = 'IP:127.0.0.1,DNS:localhost', cn = 'localhost', name = 'server', days = 397 } = {}) {
  fs.mkdirSync(outDir, { recursive: true, mode: 0o700 });
  const key = path.join(outDir, `${name}.key`);
  const csr = path.join(outDir, `${name}.csr`);
  const crt = path.join(outDir, `${name}.crt`);
  openssl(['req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', csr, '-subj', `/CN=${cn}`]);
  const ext = writeConf(outDir, `${name}.ext`, [
    '[v3_srv]',
    'basicConstraints = critical, CA:FALSE',
    'keyUsage = critical, digitalSignature',
    'extendedKeyUsage = serverAuth',
    `subjectAltName = ${san}`,
    'subjectKeyIdentifier = hash',
    'authorityKeyIdentifier = keyid',
    '',
  ].join('\n'));
  openssl(['x509', '-req', '-in', csr, '-CA', path.join(caDir, 'ca.crt'), '-CAkey', path.join(caDir, 'ca.key'),
    '-set_serial', serial(), '-days', String(days), '-sha256', '-out', crt, '-extfile', ext, '-extensions', 'v3_srv']);
  fs.unlinkSync(ext);
  fs.unlinkSync(csr);
  fs.chmodSync(key, 0o600);
  return { key, crt };
}

// In-process checks (no openssl run), so that a start with certificates in
// place stays fast: readable, signed by the CA, valid for 30 more days.
function certIsUsable(crt, caCrt, key) {
  try {
    const cert = new crypto.X509Certificate(fs.readFileSync(crt));
    const ca = new crypto.X509Certificate(fs.readFileSync(caCrt));
    if (new Date(cert.validTo).getTime() < Date.now() + 30 * 86400000) return false;
    if (!cert.checkIssued(ca) || !cert.verify(ca.publicKey)) return false;
    if (key && !cert.checkPrivateKey(crypto.createPrivateKey(fs.readFileSync(key)))) return false;
    return true;
  } catch {
    return false;
  }
}

// Makes the CA and the server certificate when missing or expiring; returns
// the paths and whether anything was made.
function ensureCerts(dir = config.TLS_DIR) {
  const caCrt = path.join(dir, 'ca.crt');
  const caKey = path.join(dir, 'ca.key');
  const srvCrt = path.join(dir, 'server.crt');
  const srvKey = path.join(dir, 'server.key');
  let made = false;
  if (!fs.existsSync(caCrt) || !fs.existsSync(caKey) || !certIsUsable(caCrt, caCrt, caKey)) {
    makeCa(dir, { nameConstraints: 'permitted;IP:127.0.0.0/255.0.0.0, permitted;DNS:localhost' });
    made = true;
  }
  if (made || !fs.existsSync(srvKey) || !certIsUsable(srvCrt, caCrt, srvKey)) {
    issueServerCert(dir, dir);
    made = true;
  }
  return { dir, caCrt, caKey, srvCrt, srvKey, made };
}

function loadTls(dir = config.TLS_DIR) {
  const c = ensureCerts(dir);
  return { ...c, ca: fs.readFileSync(c.caCrt), key: fs.readFileSync(c.srvKey), cert: fs.readFileSync(c.srvCrt) };
}

function tempDir(prefix = 'velmora-pe-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

module.exports = { ensureCerts, loadTls, makeCa, issueServerCert, tempDir };

if (require.main === module) {
  const c = ensureCerts();
  console.log(`${c.made ? 'made' : 'kept'} test CA ${c.caCrt} and server certificate ${c.srvCrt}`);
}
