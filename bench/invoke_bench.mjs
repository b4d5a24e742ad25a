// The round trip of a trivial invoke (plugin:app|version) from the real program's page, in
// 1,000-call batches (the page's clock is coarse), median batch, each beside a reference taken in
// the same run:
//  - a bare WebKitGTK page's script-message round trip (webkit_reference): a handler answering
//    at once, with nothing else running on the page;
//  - our own page's round trip to the same handler without the bridge (a message it refuses at
//    once), measured in batches interleaved with the invokes, so both meet the same page.
// Both on the sign-in page as it is (its logo pulses without end, which the renderer pays for
// every frame) and with its animations held, which is the bare page's condition.
// Prints figures; asserts nothing.
//   VELMORA_BINARY=build/velmora xvfb-run -a node bench/invoke_bench.mjs
import { startApp } from "../tests/e2e/lib/app.mjs";
import { report } from "./report.mjs";
import { webkitReference } from "./webkit_reference_support.mjs";

const BATCHES = 9;
const CALLS = 1000;

// The bare page runs before and after ours, and its figure is the mean of the two, so a drift of
// the machine's load during the run moves both sides alike.
const before = await webkitReference();
const app = await startApp();
const figures = {};
try {
  for (const held of [false, true]) {
    if (held) await app.evaluate(`document.getAnimations().forEach((a) => a.pause())`);
    figures[held ? "held" : "live"] = await app.evaluateAsync(
      `const [batches, calls, done] = arguments;
       const handler = window.webkit.messageHandlers.velmora;
       const ways = {
         invoke: () => window.ipc_bridge.invoke("plugin:app|version"),
         bare: () => handler.postMessage("x"),
       };
       const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
       (async () => {
         const times = { invoke: [], bare: [] };
         for (let batch = 0; batch < batches; ++batch) {
           for (const [name, call] of Object.entries(ways)) {
             const t = performance.now();
             for (let i = 0; i < calls; ++i) await call();
             times[name].push((performance.now() - t) / calls);
           }
         }
         done({ invoke: median(times.invoke), bare: median(times.bare) });
       })().catch((error) => done({ error: String(error) }));`,
      BATCHES,
      CALLS,
    );
  }
} finally {
  await app.stop();
}
const after = await webkitReference();
const floors = { roundTripMs: (before.roundTripMs + after.roundTripMs) / 2 };
console.log(`bare WebKitGTK round trip: ${before.roundTripMs.toFixed(3)} ms before ours, ${after.roundTripMs.toFixed(3)} ms after`);
for (const [condition, label] of [["held", "animations held"], ["live", "its logo pulsing"]]) {
  const { invoke, bare, error } = figures[condition];
  if (error) console.log(`${condition}: ${error}`);
  report(`invoke round trip, sign-in page, ${label}`, invoke, "ms",
    "bare WebKitGTK script-message round trip", floors.roundTripMs);
  report(`invoke round trip, sign-in page, ${label}`, invoke, "ms",
    "the same page's round trip without the bridge", bare);
}
