'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { start, makeClient, request, ORIGIN } = require('./helpers');

let env;
let c;
let token;
before(async () => { env = await start(28300); c = makeClient(env); token = (await c.login()).accessToken; });
after(() => env.emu.stop());

const segmentLines = (text) => text.split(/\r?\n/).filter((l) => l && !l.startsWith('#'));

test('own sources: one playable HLS playlist per quality of the translation, with https segments on the video host', async () => {
  const ep = (await c.call('GET', 'episodes/anime/5114')).json[0];
  const tr = ep.translations.find((t) => t.title === 'AniDUB');
  const r = await c.call('GET', `kodik/additional/5114/1?translation=${encodeURIComponent('AniDUB')}&alt=false`, { token });
  assert.equal(r.status, 200);
  assert.deepEqual(r.json.map((s) => s.quality), tr.quals.map((q) => q.quality));
  for (const s of r.json) {
    assert.equal(s.translation, 'AniDUB');
    assert.equal(typeof s.uploader, 'string');
    assert.ok(s.src.startsWith(`${env.o.video}/hls/5114/1/`), s.src);
    const pl = await request(s.src, { headers: { Origin: ORIGIN } });
    assert.equal(pl.status, 200);
    assert.equal(pl.headers['content-type'], 'application/vnd.apple.mpegurl');
    assert.equal(pl.headers['access-control-allow-origin'], ORIGIN);
    assert.match(pl.text, /^#EXTM3U/);
    assert.match(pl.text, /#EXT-X-ENDLIST/);
    const segs = segmentLines(pl.text);
    assert.ok(segs.length >= 3);
    assert.ok(segs.every((l) => l.startsWith(`${env.o.video}/hls/5114/1/${s.quality}/seg_`)), segs[0]);
    const durations = [...pl.text.matchAll(/#EXTINF:([\d.]+)/g)].map((m) => Number(m[1]));
    assert.ok(durations.every((d) => d >= 2 && d <= 4), durations.join());
  }
  const seg = await request(segmentLines((await request(r.json[1].src)).text)[0]);
  assert.equal(seg.status, 200);
  assert.equal(seg.headers['content-type'], 'video/mp2t');
  assert.equal(seg.body[0], 0x47, 'MPEG-TS sync byte');
  assert.equal(seg.body[188], 0x47);
});

test('own sources: 1080p and above need an account, alt uses the other path, bad asks fail', async () => {
  const anon = await c.call('GET', 'kodik/additional/5114/1?translation=AniDUB&alt=true');
  assert.deepEqual(anon.json.map((s) => [s.quality, s.src === 'only_auth']), [[360, false], [720, false], [1080, true], [2160, true]]);
  assert.ok(anon.json[0].src.startsWith(`${env.o.video}/alt/hls/`));
  assert.equal((await request(anon.json[0].src)).status, 200);
  assert.deepEqual((await c.call('GET', `kodik/additional/5114/1?translation=${encodeURIComponent('Субтитры')}&alt=false`)).json, []);
  assert.equal((await c.call('GET', 'kodik/additional/5114/999?translation=AniDUB&alt=false')).status, 404);
  assert.equal((await c.call('GET', 'kodik/additional/5114/1')).status, 400);
});

test('outside sources: kodik and the named source answer for their translations only', async () => {
  const q = (tr, source) => c.call('GET', `videos/sources/5114/1?translation=${encodeURIComponent(tr)}&source=${encodeURIComponent(source)}&ip=198.51.100.1&rnd=42`);
  const kodik = (await q('Субтитры', 'kodik')).json;
  assert.deepEqual(kodik.map((s) => [Number(s.quality), s.srcName]), [[360, 'kodik'], [480, 'kodik']]);
  assert.ok(kodik.some((s) => s.src.endsWith('mp4')));
  const named = (await q('animix.local', 'animix.local')).json;
  assert.deepEqual(named.map((s) => Number(s.quality)), [720, 1080]);
  assert.ok(named.every((s) => s.srcName === 'Animix'));
  assert.deepEqual((await q('AniDUB', 'animix.local')).json, []);
  assert.deepEqual((await q('Нет такой', 'kodik')).json, []);
  for (const s of [...kodik, ...named]) assert.equal((await request(s.src, { headers: { Range: 'bytes=0-99' } })).status, s.src.endsWith('mp4') ? 206 : 200, s.src);
  assert.equal((await c.call('GET', 'videos/sources/5114/1?translation=AniDUB&source=kodik&ip=1&rnd=5000')).status, 400);
});

test('mp4 answers ranges as a video element asks for them', async () => {
  const url = `${env.o.video}/kodik/mp4/5114/1/480.mp4`;
  const whole = await request(url);
  assert.equal(whole.status, 200);
  assert.equal(whole.headers['accept-ranges'], 'bytes');
  const part = await request(url, { headers: { Range: 'bytes=100-199' } });
  assert.equal(part.status, 206);
  assert.equal(part.headers['content-range'], `bytes 100-199/${whole.body.length}`);
  assert.deepEqual(part.body, whole.body.subarray(100, 200));
  assert.equal((await request(url, { headers: { Range: `bytes=${whole.body.length}-` } })).status, 416);
  assert.equal(whole.body.subarray(4, 8).toString('latin1'), 'ftyp');
});

test('download list matches the qualities of every episode', async () => {
  const list = (await c.call('GET', 'kodik/velmora/list/52991')).json;
  const eps = (await c.call('GET', 'episodes/anime/52991')).json;
  const expected = eps.flatMap((e) => e.translations.flatMap((t) => t.quals.map((q) => `${e.number}|${t.title}|${q.quality}|${q.sub}`)));
  assert.deepEqual(list.map((x) => `${x.episode}|${x.translation}|${x.quality}|${x.only_sub}`), expected);
  assert.ok(list.length > 0);
});

test('outside player link opens a page of its own origin that posts the three messages', async () => {
  const link = await c.call('GET', 'videos/kodiklink/5114');
  assert.equal(link.status, 200);
  assert.ok(link.text.startsWith(`${env.o.player}/`), link.text);
  const pageRes = await request(link.text);
  assert.equal(pageRes.status, 200);
  for (const key of ['kodik_player_time_update', 'kodik_player_duration_update', 'kodik_player_current_episode']) assert.ok(pageRes.text.includes(key), key);
  assert.match(pageRes.text, /postMessage\(\{ key: key, value: value \}/);
  const src = /<video id="video" src="([^"]+)"/.exec(pageRes.text)[1];
  assert.equal((await request(src.replace(/&amp;/g, '&'))).status, 200);
  assert.equal((await c.call('GET', 'videos/kodiklink/59027')).status, 404);
});

test('a stalled segment hangs until released; a stopped video host refuses connections', async () => {
  const src = `${env.o.video}/hls/1/1/720/index.m3u8`;
  const seg = segmentLines((await request(src)).text)[1];
  const rule = await c.ctl('POST', '/control/faults', { host: 'video', mode: 'stall', match: '/seg_001.ts' });
  let settled = false;
  const pending = request(seg).then((r) => { settled = true; return r; });
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(settled, false);
  assert.equal((await request(segmentLines((await request(src)).text)[0])).status, 200, 'other segments flow');
  await c.ctl('DELETE', `/control/faults/${rule.id}`);
  assert.equal((await pending).status, 200);

  await c.ctl('POST', '/control/hosts/video/stop');
  await assert.rejects(request(src), /ECONNREFUSED/);
  assert.equal((await c.call('GET', 'anime/ids?ids=1')).status, 200, 'other hosts keep running');
  await c.ctl('POST', '/control/hosts/video/start');
  assert.equal((await request(src)).status, 200);
});
