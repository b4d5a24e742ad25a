// A stand-in Discord desktop client: listens as discord-ipc-0 in an app's runtime folder, answers
// the handshake with READY and records every frame it receives.
import { createServer } from "node:net";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A Discord client that records frames; `answer` false keeps it silent after the handshake. */
export async function fakeDiscord(runtimeDir, { answer = true } = {}) {
  const frames = [];
  const clients = new Set();
  const server = createServer((socket) => {
    clients.add(socket);
    let pending = Buffer.alloc(0);
    socket.on("data", (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= 8) {
        const length = pending.readUInt32LE(4);
        if (pending.length < 8 + length) break;
        const frame = { opcode: pending.readUInt32LE(0), payload: pending.subarray(8, 8 + length).toString("utf8") };
        pending = pending.subarray(8 + length);
        frames.push(frame);
        if (frames.length === 1 && answer) {
          const ready = Buffer.from(JSON.stringify({ cmd: "DISPATCH", evt: "READY", data: { v: 1 } }));
          const header = Buffer.alloc(8);
          header.writeUInt32LE(1, 0);
          header.writeUInt32LE(ready.length, 4);
          socket.write(Buffer.concat([header, ready]));
        }
      }
    });
    socket.on("error", () => {});
    socket.on("close", () => clients.delete(socket));
  });
  await new Promise((r) => server.listen(join(runtimeDir, "discord-ipc-0"), r));
  return {
    frames,
    /** The activities set so far (SET_ACTIVITY commands), as parsed JSON. */
    activities: () =>
      frames
        .filter((f) => f.opcode === 1)
        .map((f) => JSON.parse(f.payload))
        .filter((p) => p.cmd === "SET_ACTIVITY"),
    async waitFrames(count) {
      const end = Date.now() + 10000;
      while (frames.length < count && Date.now() < end) await sleep(50);
      return frames.slice();
    },
    /** Quits like Discord does: the connection and the listener go away. */
    async quit() {
      for (const socket of clients) socket.destroy();
      await new Promise((r) => server.close(r));
    },
  };
}
