// Launch reliability of the real program with its web processes in WebKit's sandbox and without:
// N starts of each (alternating, so a change of the machine's load moves both alike), each started
// directly as a user starts it, with fresh user folders, until its page has loaded (read through
// WebKit's remote inspector) or it fails: the program ends (WebKit aborts it when the sandboxed
// web process cannot start) or no loaded page comes within 45 s. Prints failures/N and the median
// time from the start to the page's load event, both modes side by side. A start whose web
// processes ran in the other mode than it asked for measured the wrong thing: it is left out of
// both figures, and the count of such starts is printed. Asserts nothing.
//
// The unsandboxed starts are the same program with WebKit's own switch,
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, which every WebKitGTK program obeys: the program
// itself has no switch of its own to turn the sandbox off.
//   node bench/sandbox_launch.mjs [starts per mode]
import { binary } from "../tests/e2e/lib/app.mjs";
import { median, report } from "./report.mjs";
import { pageTimes, processTree, startDirect } from "./start_support.mjs";

const starts = Number(process.argv[2] || 10);
const MODES = {
  sandboxed: {},
  unsandboxed: { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1" },
};

// One start: { ms } to the page's load event, or { failed } saying how it failed.
async function launch(env) {
  const started = await startDirect({ program: binary, env, inspect: true });
  try {
    const times = await pageTimes(started, "velmora://", { timeout: 45000, quiet: 500 });
    const confined = processTree(started.pid).some((p) => p.comm === "bwrap");
    return { ms: times.load, confined };
  } catch (error) {
    const said = started.output().trim().split("\n").slice(-2).join(" / ");
    return { failed: started.exited() ? `the program ended: ${said}` : error.message.split(":")[0] };
  } finally {
    await started.stop();
  }
}

// The starts of each mode that count: a failed start, or one whose page loaded in its own mode.
const results = Object.fromEntries(Object.keys(MODES).map((mode) => [mode, []]));
const wrongMode = Object.fromEntries(Object.keys(MODES).map((mode) => [mode, 0]));
for (let run = 0; run < starts; ++run) {
  for (const [mode, env] of Object.entries(MODES)) {
    const result = await launch(env);
    const inWrongMode = !result.failed && result.confined !== (mode === "sandboxed");
    if (inWrongMode) wrongMode[mode] += 1;
    else results[mode].push(result);
    const shown = result.failed ? `FAILED (${result.failed})` : `${Math.round(result.ms)} ms`;
    console.log(`start ${run + 1}/${starts} ${mode}: ${shown}${inWrongMode ? " — in the wrong mode, left out" : ""}`);
  }
}

for (const mode of Object.keys(MODES)) {
  console.log(`${mode}: ${wrongMode[mode]} of ${starts} starts in the wrong mode, left out of the figures`);
}
const failures = (mode) => results[mode].filter((r) => r.failed).length;
const times = (mode) => results[mode].filter((r) => !r.failed).map((r) => r.ms);
const counted = (mode) => `${results[mode].length} starts counted`;
report(`launch failures, sandboxed (${counted("sandboxed")})`, failures("sandboxed"), "failed",
  `unsandboxed (WebKit's switch, ${counted("unsandboxed")})`, failures("unsandboxed"));
report("start to the loaded page, sandboxed (median)", median(times("sandboxed")), "ms",
  "unsandboxed (WebKit's switch)", median(times("unsandboxed")));
