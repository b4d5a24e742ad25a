'use strict';
// The one in-memory state shared by the three API bases: accounts, tokens,
// relations, presence, saves, folders, mails, reports and uploads.
const crypto = require('crypto');
const config = require('./config');
const seed = require('./seed');
const { buildCatalogue } = require('./catalogue');
const { episodesFor } = require('./episodes');

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function b64url(buf) {
  return Buffer.from(buf).toString('base64url');
}

function iso(ms) {
  return new Date(ms).toISOString();
}

class State {
  constructor({ origins, seedNumber = config.SEED }) {
    this.origins = origins;
    this.clockOffsetMs = 0;
    this.reset(seedNumber);
  }

  now() {
    return Date.now() + this.clockOffsetMs;
  }

  reset(seedNumber = this.seedNumber) {
    this.seedNumber = seedNumber;
    this.rand = seed.prng(seedNumber);
    this.clockOffsetMs = 0;
    this.secret = crypto.createHash('sha256').update(`velmora-emulator-${seedNumber}`).digest();
    this.accessTtl = config.ACCESS_TTL;
    this.refreshTtl = config.REFRESH_TTL;
    this.presenceTtl = config.PRESENCE_TTL;
    this.folderPageSize = config.FOLDER_PAGE_SIZE;
    this.tokenSeq = 0;
    this.revokedBefore = new Map(); // username -> token number; tokens issued up to it are refused
    this.connectionInfo = { status: 200, body: { ip: '127.0.0.1', country: 'RU', city: 'Москва', region: 'Москва', timezone: 'Europe/Moscow', org: 'Velmora Test Network' } };
    const now = this.now();

    this.catalogue = buildCatalogue(this.origins.media);
    this.animeById = new Map(this.catalogue.map((a) => [a.id, a]));
    this.animeIndex = new Map(this.catalogue.map((a, i) => [a.id, i]));
    this.episodeCache = new Map();

    this.users = new Map();
    this.usersById = new Map();
    seed.USERS.forEach(([username, level, email], i) => {
      this.addUser({
        username, level, email,
        password: username === 'demo' ? seed.DEMO_PASSWORD : seed.OTHER_PASSWORD,
        createdMs: now - (400 - i) * 86400000,
      });
    });

    this.friendships = [];
    seed.DEMO_FRIENDS.forEach((name, i) => {
      this.friendships.push({ a: 'demo', b: name, createdMs: now - (120 - i * 7) * 86400000 });
    });
    this.friendships.push({ a: 'sakura_chan', b: 'kenji', createdMs: now - 50 * 86400000 });
    this.requests = [];
    this.requestSeq = 100;
    seed.DEMO_REQUESTS_FROM.forEach((name, i) => this.addRequest(name, 'demo', now - (20 - i) * 3600000));
    seed.DEMO_REQUESTS_TO.forEach((name) => this.addRequest('demo', name, now - 3 * 86400000));

    this.saves = [];
    this.saveSeq = 500000;
    for (const [username, animeId, number, translation, time, duration, minutesAgo] of seed.SAVES) {
      this.putSave(username, { anime_id: animeId, number, translation, time, duration }, now - minutesAgo * 60000);
    }

    this.folders = new Map();
    this.folderSeq = 9000;
    const ids = this.catalogue.map((a) => a.id);
    for (const [title, minutesAgo, items] of seed.demoFolders(ids)) {
      const f = this.createFolder('demo', title, now - minutesAgo * 60000);
      items.forEach((animeId, k) => f.items.push({ anime_id: animeId, addedMs: now - minutesAgo * 60000 + (items.length - k) * 60000 }));
    }

    this.presence = new Map();
    for (const [username, animeId, episode, translation, time, secondsAgo, live] of seed.PRESENCE) {
      this.setPresence(username, { anime_id: animeId, episode, translation, time, agent: 'Desktop App' }, now - secondsAgo * 1000, live);
    }

    this.mails = [];
    this.emailCodes = new Map();
    this.deepLinks = [];
    this.reports = [];
    this.uploads = new Map();
    this.messageSeq = 0;
  }

  // ---- users and tokens ----

  addUser({ username, level = 1, email, password, createdMs = this.now() }) {
    const user = { id: seed.uuidFrom(this.rand), username, level, email, password, createdMs };
    this.users.set(username, user);
    this.usersById.set(user.id, user);
    return user;
  }

  publicUser(u) {
    return { id: u.id, username: u.username, level: u.level, createdDate: iso(u.createdMs) };
  }

  meUser(u) {
    return { ...this.publicUser(u), email: u.email, roles: ['USER'] };
  }

  userNamed(name) {
    const u = this.users.get(name);
    if (!u) throw new HttpError(404, 'Пользователь не найден');
    return u;
  }

  issueToken(user, typ) {
    const iat = this.now();
    const ttl = typ === 'access' ? this.accessTtl : this.refreshTtl;
    const payload = { sub: user.id, name: user.username, typ, iat: Math.floor(iat / 1000), iatMs: iat, exp: Math.floor(iat / 1000 + ttl), jti: ++this.tokenSeq };
    const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const body = b64url(JSON.stringify(payload));
    const sig = b64url(crypto.createHmac('sha256', this.secret).update(`${head}.${body}`).digest());
    return `${head}.${body}.${sig}`;
  }

  issuePair(user) {
    return { accessToken: this.issueToken(user, 'access'), refreshToken: this.issueToken(user, 'refresh') };
  }

  // The user of a valid, unexpired token of the given type, or null.
  verifyToken(token, typ) {
    if (typeof token !== 'string') return null;
    const parts = token.split('.');
    if (parts.length !== 3) return null;
    const sig = b64url(crypto.createHmac('sha256', this.secret).update(`${parts[0]}.${parts[1]}`).digest());
    if (sig.length !== parts[2].length || !crypto.timingSafeEqual(Buffer.from(sig), Buffer.from(parts[2]))) return null;
    let payload;
    try { payload = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8')); } catch { return null; }
    if (payload.typ !== typ) return null;
    if (payload.exp * 1000 <= this.now()) return null;
    const user = this.usersById.get(payload.sub);
    if (!user) return null;
    const revoked = this.revokedBefore.get(user.username);
    if (revoked !== undefined && payload.jti <= revoked) return null;
    return user;
  }

  userFromAuthHeader(header) {
    const m = /^Bearer (.+)$/.exec(header || '');
    return m ? this.verifyToken(m[1].trim(), 'access') : null;
  }

  revokeTokens(username) {
    this.userNamed(username);
    this.revokedBefore.set(username, this.tokenSeq);
  }

  // ---- friends ----

  areFriends(a, b) {
    return this.friendships.some((f) => (f.a === a && f.b === b) || (f.a === b && f.b === a));
  }

  addRequest(from, to, createdMs = this.now()) {
    const r = { id: ++this.requestSeq, from, to, createdMs };
    this.requests.push(r);
    return r;
  }

  friendsOf(name) {
    return this.friendships
      .filter((f) => f.a === name || f.b === name)
      .map((f) => ({ other: f.a === name ? f.b : f.a, createdMs: f.createdMs }))
      .sort((x, y) => y.createdMs - x.createdMs);
  }

  receivedRequests(name) {
    return this.requests.filter((r) => r.to === name).sort((x, y) => y.createdMs - x.createdMs);
  }

  friendStatus(me, other) {
    if (this.areFriends(me, other)) return 'friend';
    if (this.requests.some((r) => r.from === me && r.to === other)) return 'sended';
    if (this.requests.some((r) => r.from === other && r.to === me)) return 'received';
    return 'none';
  }

  // PUT users/friends/requests/{name}: sends a request, or accepts one received.
  requestFriend(me, other) {
    this.userNamed(other);
    if (me === other) throw new HttpError(400, 'Нельзя добавить в друзья самого себя');
    if (this.areFriends(me, other)) throw new HttpError(409, 'Вы уже друзья');
    const received = this.requests.find((r) => r.from === other && r.to === me);
    if (received) {
      this.requests = this.requests.filter((r) => !((r.from === other && r.to === me) || (r.from === me && r.to === other)));
      this.friendships.push({ a: me, b: other, createdMs: this.now() });
      return { status: 'friend', created: false };
    }
    if (this.requests.some((r) => r.from === me && r.to === other)) return { status: 'sended', created: false };
    this.addRequest(me, other);
    return { status: 'sended', created: true };
  }

  removeFriend(me, other) {
    this.userNamed(other);
    const before = this.friendships.length + this.requests.length;
    this.friendships = this.friendships.filter((f) => !((f.a === me && f.b === other) || (f.a === other && f.b === me)));
    this.requests = this.requests.filter((r) => !((r.from === me && r.to === other) || (r.from === other && r.to === me)));
    if (before === this.friendships.length + this.requests.length) throw new HttpError(404, 'Пользователь не в друзьях');
  }

  // ---- presence ----

  setPresence(username, report, atMs = this.now(), live = false) {
    const anime = this.animeById.get(Number(report.anime_id));
    const entry = {
      username,
      updatedMs: atMs,
      live,
      liveStartMs: atMs,
      anime_id: Number(report.anime_id) || 0,
      anime_title: report.anime_title !== undefined ? report.anime_title : (anime ? anime.titles.russian : '???'),
      episode: report.episode,
      translation: report.translation,
      time: Number(report.time) || 0,
      agent: report.agent || 'Desktop App',
    };
    this.presence.set(username, entry);
    return entry;
  }

  presenceOf(usernames) {
    const now = this.now();
    const out = [];
    for (const name of usernames) {
      const p = this.presence.get(name);
      if (!p) continue;
      let updatedMs = p.updatedMs;
      let time = p.time;
      if (p.live) {
        updatedMs = now - 2000;
        time = p.time + Math.floor((now - p.liveStartMs) / 1000);
      }
      if (now - updatedMs > this.presenceTtl * 1000) continue;
      out.push({
        username: p.username,
        // On the clients' clock: moving the emulator's clock on ages a report as they see it.
        updated_at: Math.floor((updatedMs - this.clockOffsetMs) / 1000),
        anime_id: p.anime_id,
        anime_title: p.anime_title,
        episode: p.episode,
        translation: p.translation,
        time,
        agent: p.agent,
      });
    }
    return out;
  }

  // ---- catalogue ----

  anime(id) {
    return this.animeById.get(Number(id));
  }

  episodes(animeId) {
    const anime = this.anime(animeId);
    if (!anime) return null;
    if (!this.episodeCache.has(anime.id)) {
      this.episodeCache.set(anime.id, episodesFor(anime, this.animeIndex.get(anime.id), this.now()));
    }
    return this.episodeCache.get(anime.id);
  }

  episode(animeId, number) {
    const list = this.episodes(animeId);
    if (!list) throw new HttpError(404, 'Аниме не найдено');
    const e = list.find((x) => x.number === Number(number));
    if (!e) throw new HttpError(404, 'Эпизод не найден');
    return e;
  }

  // ---- saves ----

  saveRecord(s) {
    return {
      ID: s.ID,
      anime_id: s.anime_id,
      episode: { ID: s.episodeId, anime_id: s.anime_id, number: s.number },
      translation: s.translation,
      time: s.time,
      duration: s.duration,
      created_at: iso(s.createdMs),
      updated_at: iso(s.updatedMs),
    };
  }

  putSave(username, body, atMs = this.now()) {
    const animeId = Number(body.anime_id);
    const number = Number(body.number);
    const time = Number(body.time);
    const duration = Number(body.duration);
    if (!Number.isInteger(animeId) || !Number.isInteger(number) || number < 1) throw new HttpError(400, 'Неверные данные сохранения');
    if (!Number.isFinite(time) || time < 0 || !Number.isFinite(duration) || duration < 0) throw new HttpError(400, 'Неверные данные сохранения');
    if (typeof body.translation !== 'string' || body.translation === '') throw new HttpError(400, 'Не указана озвучка');
    const e = this.episode(animeId, number);
    let s = this.saves.find((x) => x.username === username && x.anime_id === animeId && x.number === number);
    if (!s) {
      s = { ID: ++this.saveSeq, username, anime_id: animeId, number, episodeId: e.ID, createdMs: atMs };
      this.saves.push(s);
    }
    Object.assign(s, { translation: body.translation, time: Math.round(time), duration: Math.round(duration), updatedMs: atMs });
    return s;
  }

  savesOf(username) {
    return this.saves.filter((s) => s.username === username).sort((a, b) => b.updatedMs - a.updatedMs || b.ID - a.ID);
  }

  popular(days) {
    const since = this.now() - days * 86400000;
    const byAnime = new Map();
    for (const s of this.saves) {
      if (s.updatedMs < since) continue;
      const e = byAnime.get(s.anime_id) || { users: new Set(), last: 0 };
      e.users.add(s.username);
      e.last = Math.max(e.last, s.updatedMs);
      byAnime.set(s.anime_id, e);
    }
    return [...byAnime.entries()]
      .sort((a, b) => b[1].users.size - a[1].users.size || b[1].last - a[1].last)
      .slice(0, 15)
      .map(([id]) => id);
  }

  // ---- folders ----

  foldersOf(username) {
    if (!this.folders.has(username)) this.folders.set(username, []);
    return this.folders.get(username);
  }

  folderRecord(f) {
    return { ID: f.ID, title: f.title, createdDate: iso(f.createdMs), count: f.items.length };
  }

  static checkTitle(title) {
    if (typeof title !== 'string' || title.trim() === '' || [...title].length > 64) {
      throw new HttpError(400, 'Название папки должно содержать от 1 до 64 символов');
    }
  }

  createFolder(username, title, createdMs = this.now()) {
    State.checkTitle(title);
    const f = { ID: ++this.folderSeq, title, createdMs, items: [] };
    this.foldersOf(username).push(f);
    return f;
  }

  folder(username, title) {
    const f = this.foldersOf(username).find((x) => x.title === title);
    if (!f) throw new HttpError(404, 'Папка не найдена');
    return f;
  }

  // ---- mails ----

  sendEmailCode(email, redirect) {
    const user = [...this.users.values()].find((u) => u.email && u.email.toLowerCase() === String(email).toLowerCase());
    if (!user) throw new HttpError(404, 'Пользователь с такой почтой не найден');
    const code = String(100000 + Math.floor(this.rand() * 900000));
    this.emailCodes.set(code, { username: user.username, expiresMs: this.now() + config.EMAIL_CODE_TTL * 1000 });
    const link = `${redirect}${String(redirect).includes('?') ? '&' : '?'}code=${code}`;
    const mail = { to: user.email, username: user.username, code, link, redirect, sentAt: iso(this.now()),
      subject: 'Код для входа в Velmora', text: `Ваш код для входа: ${code}. Или перейдите по ссылке: ${link}` };
    this.mails.push(mail);
    return mail;
  }

  useEmailCode(code) {
    const c = this.emailCodes.get(String(code));
    if (!c || c.expiresMs <= this.now()) throw new HttpError(401, 'Неверный или просроченный код');
    this.emailCodes.delete(String(code));
    return this.users.get(c.username);
  }
}

module.exports = { State, HttpError, iso };
