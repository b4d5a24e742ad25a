'use strict';
// The REST API, served identically on the three API bases.
const crypto = require('crypto');
const config = require('./config');
const { Router, HttpError, parseMultipart } = require('./http');
const { iso } = require('./state');
const ep = require('./episodes');

function intParam(query, name, def, { min = 0, max = Infinity } = {}) {
  const v = query.get(name);
  if (v === null || v === '') return def;
  if (!/^-?\d+$/.test(v)) throw new HttpError(400, `Неверное значение параметра ${name}`);
  const n = Number(v);
  if (n < min || n > max) throw new HttpError(400, `Неверное значение параметра ${name}`);
  return n;
}

function numParam(query, name) {
  const v = query.get(name);
  if (v === null || v === '') return null;
  const n = Number(v);
  if (!Number.isFinite(n)) throw new HttpError(400, `Неверное значение параметра ${name}`);
  return n;
}

function requireFields(body, fields) {
  if (!body || typeof body !== 'object') throw new HttpError(400, 'Ожидается JSON');
  for (const f of fields) {
    if (typeof body[f] !== 'string' || body[f] === '') throw new HttpError(400, `Не заполнено поле ${f}`);
  }
}

function normal(text) {
  return String(text).toLowerCase().replace(/ё/g, 'е');
}

function animeId(params) {
  if (!/^\d+$/.test(params.id)) throw new HttpError(400, 'Неверный идентификатор аниме');
  return Number(params.id);
}

function buildApi() {
  const r = new Router();
  const auth = { auth: true };

  // ---- tokens and sign-in ----
  r.add('POST', '/app2/auth/login', ({ state, body }) => {
    requireFields(body, ['username', 'password']);
    const login = body.username.trim();
    const user = state.users.get(login)
      || [...state.users.values()].find((u) => u.email && u.email.toLowerCase() === login.toLowerCase());
    if (!user || user.password !== body.password) throw new HttpError(401, 'Неверное имя пользователя или пароль');
    return state.issuePair(user);
  });
  r.add('POST', '/app2/auth/email/send', ({ state, body }) => {
    requireFields(body, ['email']);
    if (!body.email.includes('@')) throw new HttpError(400, 'Неверный адрес почты');
    const mail = state.sendEmailCode(body.email.trim(), typeof body.redirect === 'string' ? body.redirect : '');
    return { sent: true, email: mail.to };
  });
  r.add('POST', '/app2/auth/email/login', ({ state, body }) => {
    requireFields(body, ['code']);
    return state.issuePair(state.useEmailCode(body.code.trim()));
  });
  r.add('POST', '/users/auth/refresh', ({ state, body }) => {
    requireFields(body, ['refreshToken']);
    const user = state.verifyToken(body.refreshToken, 'refresh');
    if (!user) throw new HttpError(403, 'Токен обновления недействителен или истёк');
    return state.issuePair(user);
  });
  r.add('POST', '/users/auth/access', ({ state, body }) => {
    requireFields(body, ['refreshToken']);
    const user = state.verifyToken(body.refreshToken, 'refresh');
    if (!user) throw new HttpError(403, 'Токен обновления недействителен или истёк');
    return { accessToken: state.issueToken(user, 'access') };
  });

  // ---- connection information ----
  r.add('GET', '/i', ({ state, reply, req }) => {
    const ci = state.connectionInfo;
    if (ci.status !== 200) throw new HttpError(ci.status, 'Сервис определения местоположения недоступен');
    if (ci.body === null) return reply.json(200, null);
    return { ...ci.body, ip: ci.body.ip || req.socket.remoteAddress };
  });

  // ---- users ----
  r.add('GET', '/users/me', ({ state, user }) => state.meUser(user), auth);
  r.add('GET', '/users/info/:username', ({ state, params }) => state.publicUser(state.userNamed(params.username)), auth);
  r.add('POST', '/app2/users/update/password', ({ state, user, body }) => {
    if (!body || typeof body.password !== 'string') throw new HttpError(400, 'Не заполнено поле password');
    if (body.password.length < 8) throw new HttpError(400, 'Пароль должен содержать не менее 8 символов');
    if (body.password.includes(' ')) throw new HttpError(400, 'Пароль не должен содержать пробелы');
    user.password = body.password;
    return { success: true };
  }, auth);
  r.add('GET', '/app2/users/search/:text', ({ state, params }) => {
    const q = normal(params.text.trim());
    const found = q === '' ? [] : [...state.users.values()]
      .filter((u) => normal(u.username).includes(q))
      .sort((a, b) => a.username.length - b.username.length || a.username.localeCompare(b.username))
      .slice(0, 20);
    return { content: found.map((u) => state.publicUser(u)), totalElements: found.length };
  }, auth);

  // ---- friends ----
  r.add('GET', '/users/friends/my', ({ state, user, query }) => {
    const size = intParam(query, 'size', 5, { min: 1, max: 100 });
    const page = intParam(query, 'page', 0);
    const all = state.friendsOf(user.username);
    return {
      content: all.slice(page * size, page * size + size).map((f) => ({ target: state.publicUser(state.users.get(f.other)), createdDate: iso(f.createdMs) })),
      count: all.length,
    };
  }, auth);
  r.add('GET', '/users/friends/count/:username', ({ state, params }) => {
    const u = state.userNamed(params.username);
    return { friends: state.friendsOf(u.username).length, requests: state.receivedRequests(u.username).length };
  }, auth);
  r.add('GET', '/users/friends/requests/received', ({ state, user, query }) => {
    const size = intParam(query, 'size', 5, { min: 1, max: 100 });
    const page = intParam(query, 'page', 0);
    return state.receivedRequests(user.username).slice(page * size, page * size + size)
      .map((q) => ({ id: q.id, sender: state.publicUser(state.users.get(q.from)), createdDate: iso(q.createdMs) }));
  }, auth);
  r.add('PUT', '/users/friends/requests/:username', ({ state, user, params, reply }) => {
    const out = state.requestFriend(user.username, params.username);
    return reply.json(out.created ? 201 : 200, { status: out.status });
  }, auth);
  r.add('DELETE', '/users/friends/:username', ({ state, user, params }) => {
    state.removeFriend(user.username, params.username);
    return { status: 'none' };
  }, auth);
  r.add('GET', '/users/friends/status/:username', ({ state, user, params, reply }) => {
    state.userNamed(params.username);
    return reply.text(200, state.friendStatus(user.username, params.username));
  }, auth);
  r.add('GET', '/events/presense', ({ state, query }) => {
    const names = (query.get('users') || '').split(',').map((s) => s.trim()).filter(Boolean);
    return state.presenceOf([...new Set(names)]);
  }, auth);

  // ---- catalogue ----
  r.add('GET', '/anime/ids', ({ state, query }) => {
    const ids = (query.get('ids') || '').split(',').map((s) => s.trim()).filter((s) => /^\d+$/.test(s)).map(Number);
    return [...new Set(ids)].map((id) => state.anime(id)).filter(Boolean);
  });
  r.add('GET', '/anime/filter', ({ state, query }) => {
    const page = intParam(query, 'page', 0);
    const size = intParam(query, 'size', 15, { min: 1, max: 50 });
    const genres = (query.get('genres') || '').split(',').map((s) => s.trim()).filter(Boolean);
    const epStart = numParam(query, 'episodes_start');
    const epEnd = numParam(query, 'episodes_end');
    const scStart = numParam(query, 'score_start');
    const scEnd = numParam(query, 'score_end');
    const status = query.get('status');
    const kind = query.get('kind');
    const uhd = query.get('uhd');
    const list = state.catalogue.filter((a) => {
      const names = a.genres.map((g) => g.name);
      const eps = a.episodes || a.episodes_aired;
      if (!genres.every((g) => names.includes(g))) return false;
      if (epStart !== null && eps < epStart) return false;
      if (epEnd !== null && eps > epEnd) return false;
      if (scStart !== null && a.score < scStart) return false;
      if (scEnd !== null && a.score > scEnd) return false;
      if (status && a.status !== status) return false;
      if (kind && a.kind !== kind) return false;
      if (uhd === 'true' && !a.uhd) return false;
      if (uhd === 'false' && a.uhd) return false;
      return true;
    }).sort((a, b) => b.score - a.score || a.id - b.id);
    return list.slice(page * size, page * size + size);
  });
  r.add('GET', '/anime/search', ({ state, query }) => {
    const keyword = normal((query.get('keyword') || '').trim());
    const limit = intParam(query, 'limit', 10, { min: 1, max: 50 });
    const page = intParam(query, 'page', 0);
    if (keyword === '') return [];
    const rank = (a) => {
      const t = [a.titles.russian, a.titles.english, a.titles.romaji].map(normal);
      if (t.some((x) => x.startsWith(keyword))) return 0;
      if (t.some((x) => x.includes(keyword))) return 1;
      return -1;
    };
    return state.catalogue.map((a) => [a, rank(a)]).filter(([, k]) => k >= 0)
      .sort((x, y) => x[1] - y[1] || y[0].score - x[0].score || x[0].id - y[0].id)
      .map(([a]) => a)
      .slice(page * limit, page * limit + limit);
  });

  // ---- episodes and saves ----
  r.add('GET', '/episodes/anime/:id', ({ state, params }) => {
    const list = state.episodes(animeId(params));
    if (!list) throw new HttpError(404, 'Аниме не найдено');
    return list;
  });
  r.add('GET', '/episodes/anime/:id/external', ({ state, params }) => {
    const list = state.episodes(animeId(params));
    if (!list) throw new HttpError(404, 'Аниме не найдено');
    // The player's list: every translation of both groups, the platform's own
    // with their qualities and the outside-only ones with none.
    return list;
  });
  r.add('GET', '/episodes/saves/popular', ({ state, query }) => state.popular(intParam(query, 'days', 7, { min: 1, max: 365 })));
  r.add('GET', '/episodes/saves/anime/:id', ({ state, user, params, query }) => {
    const id = animeId(params);
    const size = intParam(query, 'size', 20, { min: 1, max: 100 });
    return state.savesOf(user.username).filter((s) => s.anime_id === id).slice(0, size).map((s) => state.saveRecord(s));
  }, auth);
  r.add('GET', '/episodes/saves/recently', ({ state, user }) => {
    const ids = [];
    for (const s of state.savesOf(user.username)) if (!ids.includes(s.anime_id)) ids.push(s.anime_id);
    return ids.slice(0, 30);
  }, auth);
  r.add('GET', '/episodes/saves/history', ({ state, user }) => state.savesOf(user.username).slice(0, config.HISTORY_LIMIT).map((s) => state.saveRecord(s)), auth);
  r.add('POST', '/episodes/saves/save', ({ state, user, body }) => {
    if (!body || typeof body !== 'object') throw new HttpError(400, 'Ожидается JSON');
    return state.saveRecord(state.putSave(user.username, body));
  }, auth);

  // ---- folders ----
  r.add('GET', '/folders/my', ({ state, user }) => state.foldersOf(user.username).map((f) => state.folderRecord(f)), auth);
  r.add('GET', '/folders/anime/:id', ({ state, user, params }) => {
    const id = animeId(params);
    return state.foldersOf(user.username).filter((f) => f.items.some((i) => i.anime_id === id)).map((f) => state.folderRecord(f));
  }, auth);
  r.add('GET', '/folders/:title', ({ state, user, params, reply }) => {
    const existing = state.foldersOf(user.username).find((f) => f.title === params.title);
    if (existing) return state.folderRecord(existing);
    return reply.json(201, state.folderRecord(state.createFolder(user.username, params.title)));
  }, auth);
  r.add('GET', '/folders/:title/items', ({ state, user, params, query }) => {
    const f = state.folder(user.username, params.title);
    const page = intParam(query, 'page', 0);
    const size = state.folderPageSize;
    const items = [...f.items].sort((a, b) => b.addedMs - a.addedMs).slice(page * size, page * size + size);
    return { items: items.map((i) => ({ anime: state.anime(i.anime_id), addedDate: iso(i.addedMs) })), count: f.items.length, page, size };
  }, auth);
  r.add('PUT', '/folders/:title/items/:id', ({ state, user, params }) => {
    const f = state.folder(user.username, params.title);
    const id = animeId(params);
    if (!state.anime(id)) throw new HttpError(404, 'Аниме не найдено');
    if (!f.items.some((i) => i.anime_id === id)) f.items.push({ anime_id: id, addedMs: state.now() });
    return state.folderRecord(f);
  }, auth);
  r.add('DELETE', '/folders/:title/items/:id', ({ state, user, params }) => {
    const f = state.folder(user.username, params.title);
    const id = animeId(params);
    f.items = f.items.filter((i) => i.anime_id !== id);
    return state.folderRecord(f);
  }, auth);
  r.add('PUT', '/folders/:title/:newTitle', ({ state, user, params }) => {
    const f = state.folder(user.username, params.title);
    state.constructor.checkTitle(params.newTitle);
    if (params.newTitle !== f.title && state.foldersOf(user.username).some((x) => x.title === params.newTitle)) {
      throw new HttpError(409, 'Папка с таким названием уже существует');
    }
    f.title = params.newTitle;
    return state.folderRecord(f);
  }, auth);
  r.add('DELETE', '/folders/:title', ({ state, user, params, query }) => {
    const f = state.folder(user.username, params.title);
    const truncate = query.get('truncate');
    if (truncate !== null && truncate !== 'true' && truncate !== 'false') throw new HttpError(400, 'Неверное значение параметра truncate');
    if (truncate === 'true') {
      f.items = [];
      return state.folderRecord(f);
    }
    const list = state.foldersOf(user.username);
    list.splice(list.indexOf(f), 1);
    return { deleted: true };
  }, auth);

  // ---- video sources ----
  r.add('GET', '/kodik/additional/:id/:episode', ({ state, params, query, user }) => {
    const e = state.episode(animeId(params), params.episode);
    const title = query.get('translation');
    if (title === null) throw new HttpError(400, 'Не указана озвучка');
    return ep.ownSources(state.origins, e, title, { alt: query.get('alt') === 'true', signedIn: !!user });
  });
  r.add('GET', '/videos/sources/:id/:episode', ({ state, params, query }) => {
    const e = state.episode(animeId(params), params.episode);
    const title = query.get('translation');
    const source = query.get('source');
    if (title === null || !source) throw new HttpError(400, 'Не указаны озвучка или источник');
    const rnd = query.get('rnd');
    if (rnd !== null && !(/^\d+$/.test(rnd) && Number(rnd) <= 999)) throw new HttpError(400, 'Неверное значение параметра rnd');
    return ep.outsideSources(state.origins, e, title, source);
  });
  r.add('GET', '/kodik/velmora/list/:id', ({ state, params }) => {
    const list = state.episodes(animeId(params));
    if (!list) throw new HttpError(404, 'Аниме не найдено');
    return ep.downloadList(list);
  });
  r.add('GET', '/videos/kodiklink/:id', ({ state, params, reply }) => {
    const id = animeId(params);
    const a = state.anime(id);
    if (!a || a.episodes_aired === 0) throw new HttpError(404, 'Видео не найдено');
    const hash = crypto.createHash('md5').update(`kodik-${id}`).digest('hex');
    const kind = a.kind === 'movie' ? 'video' : 'serial';
    return reply.text(200, `${state.origins.player}/${kind}/${id}/${hash}/720p`);
  });
  r.add('GET', '/skips/find/:id/:episode', ({ state, params }) => {
    const list = state.episodes(animeId(params)) || [];
    const e = list.find((x) => x.number === Number(params.episode));
    return e ? ep.skipsFor(e) : [];
  });

  // ---- reports and uploads ----
  r.add('POST', '/reports/catch', ({ state, body, req, reply }) => {
    if (!body || typeof body.classification !== 'string') throw new HttpError(400, 'Не указан тип отчёта');
    state.reports.push({ at: iso(state.now()), classification: body.classification, error: body.error, client: req.headers['velmora-from'] || null });
    return reply.json(201, { accepted: true });
  });
  r.add('POST', '/media/a/upload/:kind', ({ state, user, params, raw, req }) => {
    if (params.kind !== 'avatar' && params.kind !== 'banner') throw new HttpError(404, 'Неизвестный тип изображения');
    if (!/^multipart\/form-data/i.test(req.headers['content-type'] || '')) throw new HttpError(415, 'Ожидается multipart/form-data');
    const part = parseMultipart(raw, req.headers['content-type']).find((p) => p.name === 'upload' && p.filename !== null);
    if (!part || part.data.length === 0) throw new HttpError(400, 'Файл не передан');
    const type = sniffImage(part.data);
    if (!type) throw new HttpError(415, 'Файл не является изображением');
    if (part.data.length > 10 * 1024 * 1024) throw new HttpError(413, 'Файл слишком большой');
    const mine = state.uploads.get(user.username) || {};
    mine[params.kind] = { data: part.data, type, filename: part.filename, at: iso(state.now()) };
    state.uploads.set(user.username, mine);
    return { status: 'processing', kind: params.kind, size: part.data.length };
  }, auth);

  return r;
}

function sniffImage(b) {
  if (b.length >= 8 && b.readUInt32BE(0) === 0x89504e47) return 'image/png';
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'image/jpeg';
  if (b.length >= 6 && b.subarray(0, 6).toString('latin1').startsWith('GIF8')) return 'image/gif';
  if (b.length >= 12 && b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP') return 'image/webp';
  return null;
}

module.exports = { buildApi, sniffImage };
