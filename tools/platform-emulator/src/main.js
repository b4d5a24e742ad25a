#!/usr/bin/env node
'use strict';
// Starts the emulator standalone: `npm start` or `node src/main.js`.
// Prints its addresses and then the line "platform-emulator ready";
// stops cleanly on SIGTERM or SIGINT.
const config = require('./config');
const { startEmulator } = require('./emulator');

async function main() {
  const portBase = Number(process.env.PLATFORM_EMULATOR_PORT_BASE || config.DEFAULT_PORT_BASE);
  const seed = Number(process.env.PLATFORM_EMULATOR_SEED || config.SEED);
  const t0 = Date.now();
  const emu = await startEmulator({ portBase, seed });
  const a = emu.addresses();
  const lines = [
    `control API    ${a.control}`,
    `API bases      ${a.apiBases.join('  ')}`,
    `events socket  ${a.eventsSocket}`,
    `hub socket     ${a.hubSocket}`,
    `short alias    ${a.alias}`,
    `web origin     ${a.web}  (/auth/goapp, /auth/email)`,
    `media host     ${a.media}`,
    `image proxy    ${a.imageProxy}`,
    `video host     ${a.video}`,
    `outside player ${a.player}`,
    `update server  ${a.update}`,
    `test CA        ${a.caCert}`,
    `demo account   demo / demo12345`,
  ];
  for (const l of lines) process.stdout.write(`${l}\n`);
  process.stdout.write(`platform-emulator ready (${Date.now() - t0} ms)\n`);
  let stopping = false;
  const stop = async (sig) => {
    if (stopping) return;
    stopping = true;
    process.stdout.write(`platform-emulator stopping (${sig})\n`);
    await emu.stop();
    process.exit(0);
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
}

main().catch((e) => {
  process.stderr.write(`platform-emulator failed to start: ${e.message}\n`);
  process.exit(1);
});
