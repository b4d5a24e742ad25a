'use strict';
// Addresses, folders and defaults of the emulator.
const path = require('path');

const ROOT = path.resolve(__dirname, '..');
const STATE_DIR = process.env.PLATFORM_EMULATOR_STATE_DIR
  ? path.resolve(process.env.PLATFORM_EMULATOR_STATE_DIR)
  : path.join(ROOT, '.state');

// Host names and their offsets from the port base. The app's build settings
// use the defaults (base 27800); the emulator's own tests move the base so that
// they never collide with a running demo instance. Every base stays below
// Linux's ephemeral range (32768 and up): a port there can be held by any
// outgoing connection, or by its TIME_WAIT for a minute after, and listening
// on it then fails.
const HOST_OFFSETS = {
  control: 0,   // plain http, JSON control API for tests
  site: 1,      // site API host: REST API + /events/ws/connect + /ws3/connect
  resource: 2,  // resource host: same API
  maker: 3,     // maker API host: same API
  alias: 4,     // short alias host: anime pages and invite links
  web: 5,       // web origin: /auth/goapp, /auth/email
  media: 6,     // media host: avatars, banners, posters, uploads
  proxy: 7,     // image proxy: "/" + URL without scheme
  video: 8,     // video host: HLS and mp4
  player: 9,    // outside player page
  update: 10,   // update server
};

const API_HOSTS = ['site', 'resource', 'maker'];
const DEFAULT_PORT_BASE = 27800;
const LOOPBACK = '127.0.0.1';

function portsFor(base) {
  const ports = {};
  for (const [name, off] of Object.entries(HOST_OFFSETS)) ports[name] = base + off;
  return ports;
}

function originsFor(ports) {
  const origins = {};
  for (const name of Object.keys(HOST_OFFSETS)) {
    origins[name] = `${name === 'control' ? 'http' : 'https'}://${LOOPBACK}:${ports[name]}`;
  }
  return origins;
}

module.exports = {
  ROOT,
  STATE_DIR,
  TLS_DIR: path.join(STATE_DIR, 'tls'),
  MEDIA_DIR: path.join(STATE_DIR, 'media'),
  HOST_OFFSETS,
  API_HOSTS,
  DEFAULT_PORT_BASE,
  LOOPBACK,
  portsFor,
  originsFor,
  // The translation of the named outside source carries that source's domain name.
  NAMED_SOURCE_DOMAIN: 'animix.local',
  NAMED_SOURCE_NAME: 'Animix',
  // Default token lifetimes, seconds (the same as the client stores them for).
  ACCESS_TTL: 43200,
  REFRESH_TTL: 604800,
  EMAIL_CODE_TTL: 600,
  PRESENCE_TTL: 300,
  FOLDER_PAGE_SIZE: 10,
  HISTORY_LIMIT: 50,
  SEED: 20240917,
};
