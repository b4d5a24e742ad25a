'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const https = require('https');
const tls = require('tls');
const { execFile, execFileSync } = require('child_process');
const { start, request } = require('./helpers');
const certs = require('../src/certs');
const config = require('../src/config');

const SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt';
let env;
let dir;
before(async () => { env = await start(28700); dir = certs.tempDir('velmora-tls-'); });
after(async () => { await env.emu.stop(); fs.rmSync(dir, { recursive: true, force: true }); });

function serveWith(key, cert) {
  return new Promise((resolve) => {
    const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => res.end('ok'));
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

test('every host speaks TLS with a certificate of the emulator CA for 127.0.0.1', async () => {
  for (const name of Object.keys(env.ports).filter((n) => n !== 'control')) {
    const peer = await new Promise((resolve, reject) => {
      const s = tls.connect({ host: '127.0.0.1', port: env.ports[name], ca: fs.readFileSync(path.join(config.TLS_DIR, 'ca.crt')) }, () => {
        resolve(s.getPeerCertificate());
        s.end();
      });
      s.on('error', reject);
    });
    assert.equal(peer.issuer.CN, 'Velmora Platform Emulator Test CA', name);
    assert.match(peer.subjectaltname, /IP Address:127\.0\.0\.1/);
  }
});

test('the system trust store trusts the emulator and still refuses any other CA', async () => {
  const bundle = fs.readFileSync(SYSTEM_BUNDLE);
  assert.ok(bundle.includes(fs.readFileSync(path.join(config.TLS_DIR, 'ca.crt'), 'utf8').split('\n')[1]), 'run scripts/install-ca.sh first');
  const ok = await request(`${env.o.site}/anime/ids?ids=1`, { ca: bundle });
  assert.equal(ok.status, 200);
  certs.makeCa(path.join(dir, 'other'), { subject: '/CN=Some Other Test CA' });
  const leaf = certs.issueServerCert(path.join(dir, 'other'), path.join(dir, 'other'));
  const server = await serveWith(leaf.key, leaf.crt);
  try {
    await assert.rejects(request(`https://127.0.0.1:${server.address().port}/`, { ca: bundle }), (e) => /UNABLE_TO_VERIFY_LEAF_SIGNATURE|unable to verify/i.test(`${e.code} ${e.message}`));
    // libcurl with its default trust: the emulator passes, the other server does not.
    // (asynchronously: the emulator answers from this same process)
    const curl = (url) => new Promise((resolve) => execFile('curl', ['-sS', '-o', '/dev/null', url], (err) => resolve(!err)));
    assert.equal(await curl(`${env.o.site}/i`), true);
    assert.equal(await curl(`https://127.0.0.1:${server.address().port}/`), false);
  } finally {
    server.close();
  }
});

test('the emulator CA cannot vouch for names outside loopback', async () => {
  const leaf = certs.issueServerCert(config.TLS_DIR, dir, { san: 'DNS:example.com', cn: 'example.com', name: 'outside' });
  const server = await serveWith(leaf.key, leaf.crt);
  try {
    await assert.rejects(
      request(`https://127.0.0.1:${server.address().port}/`, { ca: fs.readFileSync(path.join(config.TLS_DIR, 'ca.crt')), servername: 'example.com' }),
      (e) => /subtree|name constraint/i.test(`${e.code} ${e.message}`),
    );
  } finally {
    server.close();
  }
});

test('the CA key stays out of git', () => {
  execFileSync('git', ['check-ignore', '-q', path.join(config.TLS_DIR, 'ca.key')], { cwd: config.ROOT });
  execFileSync('git', ['check-ignore', '-q', path.join(config.MEDIA_DIR, 'hls')], { cwd: config.ROOT });
});
