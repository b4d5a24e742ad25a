// One lane of the watch-together freeze benchmark (bench/watch_together_freeze.sh runs several
// side by side, each in a network namespace of its own, pinned to its own cores beside its own
// stress-ng). Fresh sessions one after another: two programs, the owner A ("demo") opens
// watch-together, the follower B ("tester") joins. A follow step: B joins (the first step of a
// session) or reloads and joins again, A plays from near the start, and while B's player is
// still starting A pauses and seeks to 7–17 s; B must follow (paused at A's position, its seek
// finished), then follow A's play, then answer a trivial script call. A call to B that gets no
// answer within ANSWER_MS is a freeze: every thread's stack of B's web processes and B's console
// (the program's standard error) are saved, and the lane goes on with a fresh session.
// Prints figures; asserts nothing.
//   DISPLAY=:N FREEZE_MINUTES=30 node bench/watch_together_freeze_lane.mjs
// Settings (environment): FREEZE_LANE (name in the output), FREEZE_MINUTES (time budget),
// FREEZE_STEPS (stop after this many follow steps), FREEZE_SESSION_STEPS (follow steps per
// session), FREEZE_OUT (folder for stacks and consoles), FREEZE_ANSWER_MS.
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { artifactsDir, descendantsOf, repoRoot, startApp, webProcesses } from "../tests/e2e/lib/app.mjs";
import { MEDIA_PROBE } from "../tests/e2e/lib/media_probe.mjs";
import { clickText, control, ensureEmulator, openAnime, signIn, waitForSelector } from "../tests/e2e/player_support.mjs";

const LANE = process.env.FREEZE_LANE || "lane";
const BUDGET_MS = Number(process.env.FREEZE_MINUTES || 20) * 60000;
const MAX_STEPS = Number(process.env.FREEZE_STEPS || Infinity);
const SESSION_STEPS = Number(process.env.FREEZE_SESSION_STEPS || 5);
// The shell itself ends a page that has not answered for 10 s (and loads it again): a call's limit
// well below that leaves time for the stacks of the stuck process.
const ANSWER_MS = Number(process.env.FREEZE_ANSWER_MS || 5000);
const ended_by_shell = (app) => /did not answer for \d+ s and was ended/.test(app.output().stderr);
const OUT = process.env.FREEZE_OUT || join(artifactsDir, "freeze");
const FOLLOW_MS = 90000;
const A = { username: "demo", password: "demo12345" };
const B = { username: "tester", password: "velmora123" };
const VIDEO = "video.video_container_video";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const began = Date.now();
const stamp = () => `${((Date.now() - began) / 1000).toFixed(0).padStart(5)} s`;
const say = (line) => console.log(`[${LANE} ${stamp()}] ${line}`);

class Frozen extends Error {
  constructor(app, what, pending) {
    super(`${what} got no answer in ${ANSWER_MS} ms`);
    this.app = app;
    this.pending = pending;
  }
}

// A call into a page; one that gets no answer in ANSWER_MS throws Frozen, carrying the call.
function call(app, what, script, ...args) {
  const pending = app.evaluate(script, ...args);
  pending.catch(() => {});
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Frozen(app, what, pending)), ANSWER_MS);
  });
  return Promise.race([pending, late]).finally(() => clearTimeout(timer));
}

// Polls `check` until it gives a value; a call in it that gets no answer ends the wait as Frozen.
async function until(what, check, timeout = FOLLOW_MS) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      if (error instanceof Frozen) throw error;
      last = error.message;
    }
    await sleep(100);
  }
  return null;
}

const state = (app, who) =>
  call(app, `${who}'s video state`, `const v = document.querySelector("${VIDEO}");
    return v ? { t: v.currentTime, paused: v.paused, rs: v.readyState, seeking: v.seeking } : null;`);

const totals = { sessions: 0, steps: 0, followed: 0, plays: 0, unfollowed: 0, stuck_seeks: 0, owner_stuck: 0, freezes: 0, owner_freezes: 0, owner_lost: 0, slow: 0, failures: 0, seeks_during_seek_after_play: 0 };
const out_of_time = () => Date.now() - began > BUDGET_MS || totals.steps >= MAX_STEPS;

// Frames of the page's own scripts in a probe line, with the minified code around each column,
// so that a caller can be named from the source.
function code_at(frame) {
  const m = /((?:index|pages|engine)-[\w-]+\.js):(\d+):(\d+)/.exec(frame);
  if (!m) return null;
  try {
    const line = readFileSync(join(repoRoot, "build", "web-dist", "assets", m[1]), "utf8").split("\n")[Number(m[2]) - 1];
    const column = Number(m[3]) - 1;
    return `${m[1]}:${m[2]}:${m[3]}: ${line.slice(Math.max(0, column - 100), column + 60)}`;
  } catch {
    return null;
  }
}

const probe_lines = (output) => output.split("\n").filter((l) => l.includes("media-probe "));

// Stacks of every thread of the stuck program's web processes, its console, and a short account in
// the log.
async function record_freeze(error, session, step) {
  const name = `${LANE}-${session}-step${step}`;
  mkdirSync(OUT, { recursive: true });
  const pids = webProcesses(error.app);
  say(`FREEZE: ${error.message}; web processes ${pids.join(", ")}`);
  for (const pid of pids) {
    const gdb = spawnSync("gdb", ["-p", String(pid), "-batch", "-iex", "set debuginfod enabled off", "-ex", "thread apply all bt"], {
      encoding: "utf8",
      timeout: 240000,
      maxBuffer: 64 * 1024 * 1024,
    });
    const file = join(OUT, `${name}-web${pid}-stacks.txt`);
    writeFileSync(file, `${gdb.stdout}\n${gdb.stderr}`);
    // The main thread is gdb's last: its first frames tell where it stands.
    const main = (gdb.stdout.split(/\nThread /).find((t) => /^1 \(/.test(t)) ?? "").split("\n").slice(0, 14);
    say(`stacks of ${pid} in ${file}; main thread:\n    ${main.join("\n    ")}`);
  }
  const output = error.app.output().stderr;
  const console_file = join(OUT, `${name}-console.txt`);
  writeFileSync(console_file, output);
  const last = probe_lines(output).slice(-14);
  say(`console in ${console_file}; its last media calls:\n    ${last.join("\n    ")}`);
  const seeks = last.filter((l) => l.includes('"what":"seek"')).slice(-3);
  for (const line of seeks) {
    const frames = (/"by":"([^"]*)"/.exec(line)?.[1] ?? "").split(" < ").map(code_at).filter(Boolean).slice(0, 3);
    say(`caller of ${/"at":\d+/.exec(line)?.[0]}:\n      ${frames.join("\n      ")}`);
  }
  // Still stuck a while later, or ended by the shell as a page that did not answer: frozen;
  // otherwise only slow.
  const outcome = await Promise.race([
    error.pending.then(() => "answered", () => "lost"),
    sleep(3 * ANSWER_MS).then(() => "stuck"),
  ]);
  return outcome === "stuck" || ended_by_shell(error.app);
}

// B's last media calls and events, for a step that did not follow.
const recent_calls = (b) => `; B's last media calls:\n    ${probe_lines(b.output().stderr).slice(-10).map((l) => l.slice(l.indexOf("media-probe ") + 12).slice(0, 400)).join("\n    ")}`;

async function join_hub(b, hub) {
  await waitForSelector(b, ".index-top-block-button", 60000);
  await clickText(b, ".index-top-block-button", "Войти в совместный просмотр");
  await waitForSelector(b, ".wt_enter_input", 60000);
  await call(b, "B's invite",
    `const input = document.querySelector(".wt_enter_input");
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    `https://127.0.0.1:27804/watch_together/5114?hub=${hub}`);
  await clickText(b, ".wt_enter_button", "Войти");
}

// The hub passes its owner's place on when the owner's connection closes (a connection that a
// loaded machine let go quiet, say); a session whose owner is no longer A has nothing to follow.
class OwnerLost extends Error {}
async function until_owner_named(b) {
  const named = await until("B naming A as the owner", () =>
    call(b, "B's owner row", "const t = document.querySelector('.wt_owner_row')?.textContent; return t && !t.endsWith('...') ? t : null"), 60000);
  if (!named || !named.endsWith(A.username)) throw new OwnerLost(`B's owner row: ${named}`);
}
async function check_owner(a) {
  if (await call(a, "A's owner row", "return !!document.querySelector('.wt_owner_row')")) throw new OwnerLost("A follows");
}

// One follow step; gives what happened ("followed", "unfollowed: …").
async function follow_step(a, b, hub, step) {
  if (step > 0) {
    // The script's answer may be lost to the navigation it starts.
    await call(b, "B's reload", "setTimeout(() => location.reload())").catch((error) => {
      if (error instanceof Frozen) throw error;
    });
    await until("B's page again", () => call(b, "B's page", "return document.readyState === 'complete' && !!window.ipc_bridge && !window.__media_probe"), 60000);
    await waitForSelector(b, ".navigation", 60000);
  }
  await call(b, "B's probe", MEDIA_PROBE);
  // A plays from near the start, so B's join meets a playing owner.
  const start = 2 + Math.random() * 3;
  await call(a, "A's play", `const v = document.querySelector("${VIDEO}"); v.currentTime = arguments[0]; v.play();`, start);
  await join_hub(b, hub);
  await until_owner_named(b);
  // While B's player starts (the element is there, not yet playing), A pauses and seeks.
  await until("B's video element", () => call(b, "B's video", `return !!document.querySelector("${VIDEO}")`), 60000);
  await sleep(Math.random() * 2500);
  const target = 7 + Math.floor(Math.random() * 11);
  await call(a, "A's pause and seek", `const v = document.querySelector("${VIDEO}"); v.pause(); v.currentTime = arguments[0];`, target);
  let last;
  // What B follows is what A reports: A's own seek has to finish first. A play() still pending
  // from the step's start can undo the pause (WebKit runs it after a pause made during a seek),
  // and then A plays on from its target: the owner's hand pauses and seeks once more.
  let again = Date.now();
  const owner = await until("A paused at its target", async () => {
    last = await state(a, "A");
    if (last && !last.seeking && (!last.paused || Math.abs(last.t - target) >= 0.5) && Date.now() - again > 3000) {
      again = Date.now();
      await call(a, "A's pause and seek again", `const v = document.querySelector("${VIDEO}"); v.pause(); v.currentTime = arguments[0];`, target);
      return null;
    }
    return last && last.paused && !last.seeking && Math.abs(last.t - target) < 0.5;
  });
  if (!owner) {
    await check_owner(a);
    totals.owner_stuck += 1;
    const lines = a.output().stderr.split("\n").filter((l) => l.includes("media-probe ") || l.includes("Seek stalled") || l.includes("Player error"));
    return `owner's own seek to ${target} s unfinished: A ${JSON.stringify(last)}; A's last media lines:\n    ${lines.slice(-40).map((l) => l.slice(0, 420)).join("\n    ")}`;
  }
  const followed = await until("B paused at A's position", async () => {
    last = await state(b, "B");
    // The follower leaves a position within the hub's tolerance (3 s) as it is.
    return last && last.paused && !last.seeking && last.rs >= 2 && Math.abs(last.t - target) <= 3.5;
  });
  if (!followed) await check_owner(a);
  if (!followed && last?.seeking) totals.stuck_seeks += 1;
  if (!followed) return `unfollowed the pause at ${target} s: B ${JSON.stringify(last)}${recent_calls(b)}`;
  totals.followed += 1;
  await call(a, "A's play again", `document.querySelector("${VIDEO}").play();`);
  const played = await until("B playing with A", async () => {
    last = await state(b, "B");
    return last && !last.paused && !last.seeking && last.t > target + 0.5;
  });
  if (!played) await check_owner(a);
  if (!played && last?.seeking) totals.stuck_seeks += 1;
  if (!played) return `unfollowed the play from ${target} s: B ${JSON.stringify(last)}${recent_calls(b)}`;
  totals.plays += 1;
  // The counter-case, made by the bench itself: a seek while a seek is still running, in a video
  // that has played. Ordinary; the player leaves such seeks to the element.
  const doubled = await call(b, "B's seek during a seek", `const v = document.querySelector("${VIDEO}");
    window.__bench_seek = true;
    v.currentTime = arguments[0];
    const during = v.seeking;
    v.currentTime = arguments[1];
    window.__bench_seek = false;
    return during;`, Math.max(0, target - 4), Math.max(0, target - 2));
  if (doubled) totals.seeks_during_seek_after_play += 1;
  await call(b, "the trivial call to B", "return 1");
  return `followed ${target} s`;
}

async function session(n) {
  await control("/reset", { method: "POST", body: {} });
  const a = await startApp();
  const b = await startApp();
  const below = [...a.pids, ...b.pids].flatMap(descendantsOf);
  let step = 0;
  try {
    await Promise.all([signIn(a, A), signIn(b, B)]);
    // The owner's calls too: its page can stop answering as well.
    await call(a, "A's probe", MEDIA_PROBE);
    await openAnime(a);
    await a.evaluate("document.querySelector(\".anime_more_button_cont button[aria-label='Ещё']\").click()");
    await clickText(a, ".anime_more_button_menu_button", "Смотреть вместе");
    await waitForSelector(a, ".wt_page", 60000);
    const hub = await a.evaluate("return document.querySelector('.wt_page').dataset.hub");
    await until("A playing", async () => (await state(a, "A"))?.rs >= 3, 60000);
    for (; step < SESSION_STEPS && !out_of_time(); step += 1) {
      totals.steps += 1;
      const t0 = Date.now();
      const what = await follow_step(a, b, hub, step);
      if (what.startsWith("unfollowed")) totals.unfollowed += 1;
      say(`session ${n} step ${step + 1}: ${what} (${Date.now() - t0} ms)`);
      keep_totals();
    }
  } catch (error) {
    if (error instanceof Frozen) {
      const who = error.app === b ? "follower" : "owner";
      if (await record_freeze(error, `s${n}-${who}`, step + 1)) totals[error.app === b ? "freezes" : "owner_freezes"] += 1;
      else {
        totals.slow += 1;
        say(`the ${who} answered after all: slow, not frozen`);
      }
    } else if (error instanceof OwnerLost) {
      totals.owner_lost += 1;
      totals.steps -= 1;
      say(`session ${n} step ${step + 1}: the hub's owner is no longer A (${error.message}); a fresh session`);
    } else {
      totals.failures += 1;
      say(`session ${n} step ${step + 1} failed: ${error.message.slice(0, 400)}`);
    }
  } finally {
    // Every session's console, to set the calls before a freeze beside those of steps that went on.
    mkdirSync(OUT, { recursive: true });
    writeFileSync(join(OUT, `${LANE}-s${n}-follower-console.txt`), b.output().stderr);
    writeFileSync(join(OUT, `${LANE}-s${n}-owner-console.txt`), a.output().stderr);
    await Promise.all([a.stop(), b.stop()]);
    // A frozen web process may outlive its program.
    for (const pid of [...below, ...[...a.pids, ...b.pids].flatMap(descendantsOf)]) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
  }
}

// The figures so far, kept after every step, so that a lane stopped early still counts.
const keep_totals = () => {
  mkdirSync(OUT, { recursive: true });
  writeFileSync(join(OUT, `${LANE}-totals.json`), JSON.stringify(totals));
};

const emulator = await ensureEmulator();
try {
  for (let n = 1; !out_of_time(); n += 1) {
    totals.sessions += 1;
    await session(n);
    say(`so far: ${JSON.stringify(totals)}`);
    keep_totals();
  }
} finally {
  await emulator?.stop();
}
keep_totals();
console.log(`LANE ${LANE} ${JSON.stringify(totals)}`);
