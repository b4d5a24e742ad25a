'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { start, makeClient, request, TAG } = require('./helpers');

let env;
let c;
before(async () => { env = await start(28100); c = makeClient(env); });
after(() => env.emu.stop());

test('password sign-in gives both tokens; wrong or missing credentials do not', async () => {
  const ok = await c.call('POST', 'app2/auth/login', { body: { username: 'demo', password: 'demo12345' } });
  assert.equal(ok.status, 200);
  assert.match(ok.json.accessToken, /^[\w-]+\.[\w-]+\.[\w-]+$/);
  assert.match(ok.json.refreshToken, /^[\w-]+\.[\w-]+\.[\w-]+$/);
  const byMail = await c.call('POST', 'app2/auth/login', { body: { username: 'DEMO@velmora.test', password: 'demo12345' } });
  assert.equal(byMail.status, 200);
  for (const [body, status] of [
    [{ username: 'demo', password: 'wrong' }, 401],
    [{ username: 'nobody', password: 'demo12345' }, 401],
    [{ username: 'demo' }, 400],
  ]) {
    const r = await c.call('POST', 'app2/auth/login', { body });
    assert.equal(r.status, status, JSON.stringify(body));
    assert.equal(r.json.accessToken, undefined);
    assert.equal(typeof r.json.message, 'string');
  }
});

test('e-mail code: sent to a known address, usable once, then refused', async () => {
  const redirect = `${env.o.web}/auth/email`;
  assert.equal((await c.call('POST', 'app2/auth/email/send', { body: { redirect, email: 'nobody@velmora.test' } })).status, 404);
  assert.equal((await c.call('POST', 'app2/auth/email/send', { body: { redirect, email: 'no-at-sign' } })).status, 400);
  const sent = await c.call('POST', 'app2/auth/email/send', { body: { redirect, email: 'sakura@velmora.test' } });
  assert.equal(sent.status, 200);
  const mails = await c.ctl('GET', '/control/mail?to=sakura@velmora.test');
  const mail = mails[mails.length - 1];
  assert.match(mail.code, /^\d{6}$/);
  assert.equal(mail.link, `${redirect}?code=${mail.code}`);
  const page = await request(mail.link);
  assert.equal(page.status, 200);
  assert.ok(page.text.includes(mail.code));
  const first = await c.call('POST', 'app2/auth/email/login', { body: { code: mail.code } });
  assert.equal(first.status, 200);
  const me = await c.call('GET', 'users/me', { token: first.json.accessToken });
  assert.equal(me.json.username, 'sakura_chan');
  assert.equal((await c.call('POST', 'app2/auth/email/login', { body: { code: mail.code } })).status, 401);
});

test('refresh renews both tokens, access renews the access token; old refresh tokens stay valid', async () => {
  const t = await c.login();
  const refreshed = await c.call('POST', 'users/auth/refresh', { body: { refreshToken: t.refreshToken } });
  assert.equal(refreshed.status, 200);
  assert.ok(refreshed.json.accessToken && refreshed.json.refreshToken);
  assert.notEqual(refreshed.json.refreshToken, t.refreshToken);
  // The client may call access with the refresh token it read before renewing.
  const access = await c.call('POST', 'users/auth/access', { body: { refreshToken: t.refreshToken } });
  assert.equal(access.status, 200);
  assert.deepEqual(Object.keys(access.json), ['accessToken']);
  assert.equal((await c.call('GET', 'users/me', { token: access.json.accessToken })).status, 200);
  for (const bad of ['garbage', t.accessToken]) {
    assert.equal((await c.call('POST', 'users/auth/refresh', { body: { refreshToken: bad } })).status, 403);
    assert.equal((await c.call('POST', 'users/auth/access', { body: { refreshToken: bad } })).status, 403);
  }
});

test('bearer check: 403 without, with a bad, a refresh, a revoked or an expired token', async () => {
  const t = await c.login();
  const me = await c.call('GET', 'users/me', { token: t.accessToken });
  assert.equal(me.status, 200);
  assert.equal(me.json.username, 'demo');
  assert.match(me.json.id, /-/);
  const tampered = `${t.accessToken.slice(0, -2)}xx`;
  for (const token of [undefined, 'nonsense', tampered, t.refreshToken]) {
    const r = await c.call('GET', 'users/me', { token });
    assert.equal(r.status, 403, String(token));
  }
  await c.ctl('POST', '/control/tokens', { accessTtl: 2, refreshTtl: 5 });
  try {
    const short = await c.login();
    assert.equal((await c.call('GET', 'users/me', { token: short.accessToken })).status, 200);
    await c.ctl('POST', '/control/clock', { advanceMs: 2500 });
    assert.equal((await c.call('GET', 'users/me', { token: short.accessToken })).status, 403);
    const renewed = await c.call('POST', 'users/auth/access', { body: { refreshToken: short.refreshToken } });
    assert.equal(renewed.status, 200);
    await c.ctl('POST', '/control/clock', { advanceMs: 3000 });
    assert.equal((await c.call('POST', 'users/auth/refresh', { body: { refreshToken: short.refreshToken } })).status, 403);
  } finally {
    await c.ctl('POST', '/control/tokens', { accessTtl: 43200, refreshTtl: 604800 });
    await c.ctl('POST', '/control/clock', { offsetMs: 0 });
  }
  const again = await c.login();
  await c.ctl('POST', '/control/tokens/revoke', { username: 'demo' });
  assert.equal((await c.call('GET', 'users/me', { token: again.accessToken })).status, 403);
  assert.equal((await c.call('GET', 'users/me', { token: (await c.login()).accessToken })).status, 200);
});

test('the browser sign-in page ends in a velm:// deep link with both tokens', async () => {
  const form = await request(`${env.o.web}/auth/goapp`);
  assert.equal(form.status, 200);
  assert.match(form.text, /<form method="post" action="\/auth\/goapp">/);
  const bad = await request(`${env.o.web}/auth/goapp`, { method: 'POST', body: 'username=demo&password=nope', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  assert.equal(bad.status, 401);
  const good = await request(`${env.o.web}/auth/goapp`, { method: 'POST', body: 'username=demo&password=demo12345', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  assert.equal(good.status, 302);
  const link = new URL(good.headers.location);
  assert.equal(link.protocol, 'velm:');
  assert.ok(good.headers.location.includes('auth'));
  const access = link.searchParams.get('access');
  assert.ok(access && link.searchParams.get('refresh'));
  assert.equal((await c.call('GET', 'users/me', { token: access })).status, 200);
  const links = await c.ctl('GET', '/control/deeplinks');
  assert.equal(links[links.length - 1].url, good.headers.location);
});

test('the client tag of every request is recorded for inspection', async () => {
  await c.ctl('DELETE', '/control/requests');
  await c.call('GET', 'anime/ids?ids=5114', { headers: { 'Velmora-From': 'desktop/win/0.1' } });
  await c.call('GET', 'anime/ids?ids=1');
  const log = await c.ctl('GET', '/control/requests?host=site&path=/anime/ids');
  assert.deepEqual(log.map((e) => e.headers['velmora-from']), ['desktop/win/0.1', TAG]);
  assert.deepEqual(log.map((e) => e.query.ids), ['5114', '1']);
  const tags = await c.ctl('GET', '/control/client-tags');
  assert.equal(tags['desktop/win/0.1'], 1);
});
