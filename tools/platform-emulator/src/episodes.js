'use strict';
// Episodes, translations, video sources and skip segments of the catalogue.
// Every address points at the emulator's own video host.
const config = require('./config');

const UPLOADERS = { 'AniDUB': 'anidub_team', 'SHIZA Project': 'shiza_upload', 'Crunchyroll.Subtitles': 'cr_subs' };

// The translations of one episode. index: the anime's place in the catalogue.
function translationsFor(anime, index, number) {
  const top = anime.uhd ? [360, 720, 1080, 2160] : [360, 720, 1080];
  const list = [
    { id: 609, title: 'AniDUB', note: 'voice', quals: top.map((quality) => ({ quality, sub: false })) },
  ];
  const last = anime.status === 'ongoing' && number === anime.episodes_aired;
  if (index % 2 === 1 && !last) list.push({ id: 610, title: 'SHIZA Project', note: 'voice', quals: [{ quality: 576, sub: false }] });
  if (index % 3 === 0) list.push({ id: 1291, title: 'Crunchyroll.Subtitles', note: 'subtitles', quals: [{ quality: 1080, sub: true }] });
  if (index % 4 === 0) list.push({ id: 2550, title: config.NAMED_SOURCE_DOMAIN, note: 'voice', quals: [] });
  if (index % 2 === 0 && !last) list.push({ id: 869, title: 'Субтитры', note: 'subtitles', quals: [] });
  return list;
}

function episodeId(animeId, number) {
  return animeId * 10000 + number;
}

function episodesFor(anime, index, now) {
  const out = [];
  const count = anime.episodes_aired;
  const base = Date.UTC(anime.year || 2020, 0, 5);
  for (let number = 1; number <= count; number++) {
    out.push({
      ID: episodeId(anime.id, number),
      anime_id: anime.id,
      number,
      title: '',
      aired_at: new Date(Math.min(base + (number - 1) * 7 * 86400000, now)).toISOString(),
      translations: translationsFor(anime, index, number),
    });
  }
  return out;
}

function hlsUrl(origins, animeId, number, quality, prefix = '') {
  return `${origins.video}${prefix}/hls/${animeId}/${number}/${quality}/index.m3u8`;
}

function mp4Url(origins, animeId, number, quality, prefix = '') {
  return `${origins.video}${prefix}/mp4/${animeId}/${number}/${quality}.mp4`;
}

// The platform's own list (kodik/additional). signedIn: a valid bearer came
// with the request; sources of 1080p and above need an account.
function ownSources(origins, episode, title, { alt = false, signedIn = false } = {}) {
  const tr = episode.translations.find((t) => t.title === title);
  if (!tr) return [];
  return tr.quals.map((q) => ({
    quality: q.quality,
    src: q.quality >= 1080 && !signedIn ? 'only_auth' : hlsUrl(origins, episode.anime_id, episode.number, q.quality, alt ? '/alt' : ''),
    uploader: UPLOADERS[tr.title] || 'velmora',
    translation: tr.title,
    sub: q.sub,
  }));
}

// Outside sources (videos/sources). Qualities come as text, as outside
// services send them.
function outsideSources(origins, episode, title, source) {
  const tr = episode.translations.find((t) => t.title === title);
  if (!tr) return [];
  const a = episode.anime_id;
  const n = episode.number;
  if (source === 'kodik') {
    return [
      { quality: '360', src: hlsUrl(origins, a, n, 360, '/kodik'), srcName: 'kodik' },
      { quality: '480', src: mp4Url(origins, a, n, 480, '/kodik'), srcName: 'kodik' },
    ];
  }
  if (source === config.NAMED_SOURCE_DOMAIN && title.toLowerCase() === config.NAMED_SOURCE_DOMAIN) {
    return [
      { quality: '720', src: hlsUrl(origins, a, n, 720, '/animix'), srcName: config.NAMED_SOURCE_NAME },
      { quality: '1080', src: hlsUrl(origins, a, n, 1080, '/animix'), srcName: config.NAMED_SOURCE_NAME },
    ];
  }
  return [];
}

// Download list (kodik/velmora/list): what the platform's own list offers.
function downloadList(episodes) {
  const out = [];
  for (const e of episodes) {
    for (const t of e.translations) {
      for (const q of t.quals) out.push({ episode: e.number, translation: t.title, quality: q.quality, only_sub: q.sub });
    }
  }
  return out;
}

// Skip segments fit the 20-second test video: opening 4-12 s, ending 16-19 s.
function skipsFor(episode) {
  const out = [];
  for (const t of episode.translations) {
    if (t.title === 'AniDUB') {
      out.push({ id: episode.ID * 10 + 1, from: 4, to: 12, momentType: 'опенинг', translation: t.title, moderated: true });
      out.push({ id: episode.ID * 10 + 2, from: 16, to: 19, momentType: 'эндинг', translation: t.title, moderated: false });
    } else if (t.title === 'Crunchyroll.Subtitles') {
      out.push({ id: episode.ID * 10 + 3, from: 3, to: 10, momentType: 'опенинг', translation: t.title, moderated: true });
    }
  }
  return out;
}

module.exports = { episodesFor, ownSources, outsideSources, downloadList, skipsFor, hlsUrl, mp4Url, episodeId };
