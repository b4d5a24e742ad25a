'use strict';
// Seeded accounts, relations, saves and folders. Everything is derived from
// the seed number and the emulator clock at reset, so runs are repeatable.

// Deterministic random numbers (mulberry32).
function prng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function uuidFrom(rand) {
  const hex = [];
  for (let i = 0; i < 16; i++) hex.push(Math.floor(rand() * 256));
  hex[6] = (hex[6] & 0x0f) | 0x40;
  hex[8] = (hex[8] & 0x3f) | 0x80;
  const h = hex.map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

const DEMO_PASSWORD = 'demo12345';
const OTHER_PASSWORD = 'velmora123';

// username, level, email
const USERS = [
  ['demo', 12, 'demo@velmora.test'],
  ['sakura_chan', 34, 'sakura@velmora.test'],
  ['kenji', 7, 'kenji@velmora.test'],
  ['neko-san', 21, 'neko@velmora.test'],
  ['yuki', 15, 'yuki@velmora.test'],
  ['haruto', 3, 'haruto@velmora.test'],
  ['mika', 9, 'mika@velmora.test'],
  ['sora', 28, 'sora@velmora.test'],
  ['aoi', 5, 'aoi@velmora.test'],
  ['riku', 11, 'riku@velmora.test'],
  ['hana', 19, 'hana@velmora.test'],
  ['takumi', 2, 'takumi@velmora.test'],
  ['hikari', 8, 'hikari@velmora.test'],
  ['ren', 14, 'ren@velmora.test'],
  ['daichi', 6, 'daichi@velmora.test'],
  ['emi', 23, 'emi@velmora.test'],
  ['kaito', 4, 'kaito@velmora.test'],
  ['nana', 17, 'nana@velmora.test'],
  ['shiro', 40, 'shiro@velmora.test'],
  ['tester', 1, 'tester@velmora.test'],
];
// demo's friends (11: three pages of five), oldest friendship first.
const DEMO_FRIENDS = ['sakura_chan', 'kenji', 'neko-san', 'yuki', 'haruto', 'mika', 'sora', 'aoi', 'riku', 'hana', 'takumi'];
// Friend requests received by demo (6: two pages of five).
const DEMO_REQUESTS_FROM = ['hikari', 'ren', 'daichi', 'emi', 'kaito', 'nana'];
// Requests sent by demo that are still pending.
const DEMO_REQUESTS_TO = ['shiro'];

// Saves: username, anime id, episode number, translation, time, duration, minutes ago.
const SAVES = [
  ['demo', 5114, 3, 'AniDUB', 754, 1420, 30],
  ['demo', 52991, 1, 'AniDUB', 600, 1200, 90],
  ['demo', 16498, 5, 'AniDUB', 1300, 1440, 60 * 26],
  ['demo', 16498, 4, 'AniDUB', 1440, 1440, 60 * 27],
  ['demo', 47917, 2, 'AniDUB', 200, 1420, 60 * 50],
  ['demo', 199, 1, 'AniDUB', 3600, 7500, 60 * 24 * 5],
  ['sakura_chan', 52991, 3, 'AniDUB', 400, 1440, 10],
  ['sakura_chan', 57334, 2, 'AniDUB', 100, 1420, 120],
  ['sakura_chan', 21, 1100, 'AniDUB', 900, 1420, 300],
  ['kenji', 52991, 2, 'AniDUB', 80, 1440, 60],
  ['kenji', 54492, 5, 'AniDUB', 300, 1440, 200],
  ['neko-san', 57334, 1, 'AniDUB', 1420, 1420, 600],
  ['yuki', 52991, 1, 'AniDUB', 1000, 1440, 700],
  ['yuki', 54492, 1, 'AniDUB', 500, 1440, 800],
  ['sora', 38000, 7, 'AniDUB', 500, 1440, 900],
  ['hana', 57334, 3, 'AniDUB', 50, 1420, 1000],
  ['shiro', 5114, 10, 'AniDUB', 1200, 1420, 60 * 24 * 3],
  ['tester', 30276, 1, 'AniDUB', 10, 1420, 60 * 24 * 20],
];

// demo's folders: title, minutes ago created, anime ids (newest addition first).
function demoFolders(catalogueIds) {
  return [
    ['Буду смотреть', 60 * 24 * 200, catalogueIds.slice(0, 25)],
    ['Просмотрено', 60 * 24 * 180, [199, 32281, 9253, 1, 5114]],
    ['Отслеживаемое', 60 * 24 * 100, [21, 57334]],
    ['Любимое', 60 * 24 * 30, [52991, 47917, 28851]],
    ['На вечер', 60 * 24 * 3, [50265]],
  ];
}

// Presence at reset: username, anime id, episode, translation, time, seconds ago; live:
// the report is renewed on every read, as if the user were watching right now.
const PRESENCE = [
  ['sakura_chan', 52991, 3, 'AniDUB', 400, 0, true],
  ['kenji', 54492, 5, 'AniDUB', 300, 120, false],
];

module.exports = {
  prng, uuidFrom, USERS, DEMO_PASSWORD, OTHER_PASSWORD, DEMO_FRIENDS, DEMO_REQUESTS_FROM, DEMO_REQUESTS_TO,
  SAVES, demoFolders, PRESENCE,
};
