'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const { start, makeClient, CA, TAG } = require('./helpers');

let env;
let c;
const tokens = {};
before(async () => {
  env = await start(28500);
  c = makeClient(env);
  tokens.demo = (await c.login()).accessToken;
  tokens.sakura = (await c.login('sakura_chan', 'velmora123')).accessToken;
  tokens.kenji = (await c.login('kenji', 'velmora123')).accessToken;
});
after(() => env.emu.stop());

// Opens a socket; resolves with a client that queues what arrives.
function open(path, headers) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`wss://127.0.0.1:${env.ports.site}${path}`, { ca: CA, headers });
    const frames = [];
    const waiters = [];
    const client = {
      ws, frames,
      closed: new Promise((r) => ws.on('close', (code, reason) => r({ code, reason: reason.toString() }))),
      send: (v) => ws.send(JSON.stringify(v)),
      next(pred = () => true, ms = 2000) {
        const i = frames.findIndex(pred);
        if (i !== -1) return Promise.resolve(frames.splice(i, 1)[0]);
        return new Promise((res, rej) => {
          const t = setTimeout(() => rej(new Error('no matching frame')), ms);
          waiters.push({ pred, res: (f) => { clearTimeout(t); res(f); } });
        });
      },
    };
    ws.on('message', (d) => {
      const f = JSON.parse(d.toString());
      const w = waiters.findIndex((x) => x.pred(f));
      if (w !== -1) waiters.splice(w, 1)[0].res(f);
      else frames.push(f);
    });
    ws.on('open', () => resolve(client));
    ws.on('unexpected-response', (req, res) => reject(Object.assign(new Error(`refused ${res.statusCode}`), { status: res.statusCode })));
    ws.on('error', (e) => { if (ws.readyState !== WebSocket.OPEN) reject(e); });
  });
}

const eventsHeaders = (token) => ({ Authorization: `Bearer ${token}`, 'Velmora-From': TAG });
const hubPath = (key) => `/ws3/connect?subs=hub_${encodeURIComponent(key)}`;
const hubInfo = (pred = () => true) => (f) => f.key === 'hub_info' && pred(f.value);

test('events socket: needs a valid token and the client tag', async () => {
  for (const [headers, status] of [
    [{ 'Velmora-From': TAG }, 403],
    [eventsHeaders('null'), 403],
    [{ Authorization: `Bearer ${tokens.demo}` }, 400],
  ]) {
    await assert.rejects(open('/events/ws/connect', headers), (e) => e.status === status);
  }
  const s = await open('/events/ws/connect', eventsHeaders(tokens.demo));
  const conns = await c.ctl('GET', '/control/ws/connections');
  assert.deepEqual(conns.map((x) => [x.service, x.username, x.tag]), [['events', 'demo', TAG]]);
  s.ws.close();
  await s.closed;
  const ups = await c.ctl('GET', '/control/upgrades?path=/events/ws/connect');
  assert.deepEqual(ups.map((u) => u.status), [403, 403, 400, 101]);
});

test('events socket: watch reports are recorded and become presence', async () => {
  const s = await open('/events/ws/connect', eventsHeaders(tokens.demo));
  const report = { anime_id: 5114, episode: 3, translation: 'AniDUB', time: 754, agent: 'Desktop App', anime_title: 'Стальной алхимик: Братство' };
  s.send({ key: 'send_watch_data', value: report });
  s.ws.send('not json');
  let presence = [];
  for (let i = 0; i < 20 && presence.length === 0; i++) {
    await new Promise((r) => setTimeout(r, 25));
    presence = (await c.call('GET', 'events/presense?users=demo', { token: tokens.sakura })).json;
  }
  assert.equal(presence.length, 1);
  const p = presence[0];
  assert.deepEqual([p.username, p.anime_title, p.episode, p.translation, p.time], ['demo', report.anime_title, 3, 'AniDUB', 754]);
  assert.ok(Math.abs(Date.now() / 1000 - p.updated_at) < 5);
  const frames = await c.ctl('GET', '/control/ws/frames?service=events&direction=in&username=demo');
  assert.deepEqual(frames.map((f) => f.data), [JSON.stringify({ key: 'send_watch_data', value: report }), 'not json']);
  s.ws.close();
  await s.closed;
});

test('control closes a socket with a closing handshake or by dropping it, and can push frames', async () => {
  const a = await open('/events/ws/connect', eventsHeaders(tokens.demo));
  assert.equal((await c.ctl('POST', '/control/ws/send', { service: 'events', username: 'demo', frame: { key: 'notice', value: 1 } })).sent, 1);
  assert.deepEqual(await a.next(), { key: 'notice', value: 1 });
  await c.ctl('POST', '/control/ws/close', { service: 'events', username: 'demo', code: 4000, reason: 'maintenance' });
  assert.deepEqual(await a.closed, { code: 4000, reason: 'maintenance' });
  const b = await open('/events/ws/connect', eventsHeaders(tokens.demo));
  await c.ctl('POST', '/control/ws/close', { service: 'events', username: 'demo', failure: true });
  assert.equal((await b.closed).code, 1006, 'no closing handshake');
});

test('control silences a socket: nothing read, answered or sent and no hang-up, until it is healed', async () => {
  const s = await open('/events/ws/connect', eventsHeaders(tokens.demo));
  const pongs = [];
  s.ws.on('pong', (d) => pongs.push(d.toString()));
  let ended = false;
  s.closed.then(() => { ended = true; });
  const { id } = (await c.ctl('GET', '/control/ws/connections')).find((x) => x.service === 'events');
  assert.equal((await c.ctl('POST', '/control/ws/silence', { id })).silenced, 1);
  s.ws.ping('alive?');
  s.ws.send('while silent');
  await c.ctl('POST', '/control/ws/send', { id, text: 'not sent' });
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual([pongs, ended, s.frames], [[], false, []]);
  assert.deepEqual((await c.ctl('GET', '/control/ws/connections')).map((x) => [x.id, x.silent]), [[id, true]]);
  const inbound = async () => (await c.ctl('GET', `/control/ws/frames?service=events&direction=in`)).filter((f) => f.conn === id).map((f) => f.data);
  assert.deepEqual(await inbound(), []);

  assert.equal((await c.ctl('POST', '/control/ws/silence', { id, silent: false })).silenced, 1);
  for (let i = 0; i < 40 && pongs.length === 0; i++) await new Promise((r) => setTimeout(r, 25));
  assert.deepEqual(pongs, ['alive?'], 'the ping sent meanwhile is answered once healed');
  assert.deepEqual(await inbound(), ['while silent']);
  s.ws.close();
  await s.closed;
});

test('hub: the first member owns it, hub_info goes to everyone on every change, ownership passes on', async () => {
  const key = '1765860000000';
  const owner = await open(hubPath(key), { Authorization: `Bearer ${tokens.demo}` });
  let info = (await owner.next(hubInfo())).value;
  assert.equal(info.owner, 'demo');
  assert.deepEqual(info.users.map((u) => u.username), ['demo']);
  assert.equal(info.users[0].watch_data.time, 0);

  const follower = await open(hubPath(key), { Authorization: `Bearer ${tokens.sakura}` });
  for (const s of [owner, follower]) {
    info = (await s.next(hubInfo((v) => v.users.length === 2))).value;
    assert.equal(info.owner, 'demo');
    assert.deepEqual(info.users.map((u) => u.username), ['demo', 'sakura_chan']);
  }
  const wd = { is_paused: false, time: 42, episode: 3, anime_id: 5114, translation: 'AniDUB' };
  owner.send({ key: 'send_my_data', value: { key, watch_data: wd } });
  for (const s of [owner, follower]) {
    info = (await s.next(hubInfo((v) => v.users[0].watch_data.time === 42))).value;
    assert.deepEqual(info.users[0].watch_data, wd);
    assert.deepEqual(Object.keys(info.users[0].watch_data), ['is_paused', 'time', 'episode', 'anime_id', 'translation']);
  }
  follower.send({ key: 'send_my_data', value: { key: 'another-hub', watch_data: { time: 99 } } });

  const third = await open(hubPath(key), { Authorization: `Bearer ${tokens.kenji}` });
  await third.next(hubInfo((v) => v.users.length === 3));
  owner.ws.close();
  for (const s of [follower, third]) {
    info = (await s.next(hubInfo((v) => v.users.length === 2))).value;
    assert.equal(info.owner, 'sakura_chan', 'the earliest remaining member');
    assert.equal(info.users.find((u) => u.username === 'sakura_chan').watch_data.time, 0, 'frames for other hubs are ignored');
  }
  const hubs = await c.ctl('GET', '/control/hubs');
  assert.deepEqual(hubs.map((h) => [h.key, h.owner, h.users.length]), [[key, 'sakura_chan', 2]]);
  follower.ws.close();
  third.ws.close();
  await Promise.all([follower.closed, third.closed]);
  await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(await c.ctl('GET', '/control/hubs'), []);
});

test('hub: chat messages go back to every member, the sender included; blank ones are dropped', async () => {
  const key = 'chat-hub';
  const a = await open(hubPath(key), { Authorization: `Bearer ${tokens.demo}` });
  const b = await open(hubPath(key), { Authorization: `Bearer ${tokens.sakura}` });
  await a.next(hubInfo((v) => v.users.length === 2));
  a.send({ key: 'send_chat_message', value: { hub_key: key, text: '   ' } });
  a.send({ key: 'send_chat_message', value: { hub_key: key, text: '  Привет!  ' } });
  const got = [];
  for (const s of [a, b]) got.push((await s.next((f) => f.key === 'hub_message')).value);
  assert.deepEqual(got[0], got[1]);
  assert.deepEqual([got[0].user_name, got[0].text], ['demo', 'Привет!']);
  assert.ok(got[0].ID);
  b.send({ key: 'send_chat_message', value: { hub_key: key, text: 'второе' } });
  const second = (await a.next((f) => f.key === 'hub_message')).value;
  assert.notEqual(second.ID, got[0].ID);
  assert.equal(second.user_name, 'sakura_chan');
  assert.equal(a.frames.filter((f) => f.key === 'hub_message').length, 0, 'the blank message was not sent');
  await assert.rejects(open(hubPath(key), {}), (e) => e.status === 403);
  await assert.rejects(open('/ws3/connect?subs=', { Authorization: `Bearer ${tokens.demo}` }), (e) => e.status === 400);
  a.ws.close();
  b.ws.close();
});

test('socket upgrades obey the fault switches', async () => {
  await c.ctl('POST', '/control/faults', { host: 'site', mode: 'status', status: 503, path: '/events/ws/connect', times: 1 });
  await assert.rejects(open('/events/ws/connect', eventsHeaders(tokens.demo)), (e) => e.status === 503);
  const s = await open('/events/ws/connect', eventsHeaders(tokens.demo));
  s.ws.close();
  await c.ctl('DELETE', '/control/faults');
});
