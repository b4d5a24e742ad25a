// Launch reliability of the real program with its web processes in WebKit's sandbox and without:
// N starts of each (alternating, so a change of the machine's load moves both alike), each started
// directly as a user starts it, with fresh user folders, until its page has loaded (read through
// WebKit's remote inspector) or it fails: the program ends (WebKit aborts it when the sandboxed
// web process cannot start) or no loaded page comes within 45 s. Prints failures/N and the median
// time from the start to the page's load event, both modes side by side. Asserts nothing.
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

const results = Object.fromEntries(Object.keys(MODES).map((mode) => [mode, []]));
for (let run = 0; run < starts; ++run) {
  for (const [mode, env] of Object.entries(MODES)) {
    const result = await launch(env);
    results[mode].push(result);
    const shown = result.failed ? `FAILED (${result.failed})` : `${Math.round(result.ms)} ms`;
    console.log(`start ${run + 1}/${starts} ${mode}: ${shown}${result.confined === (mode === "sandboxed") || result.failed ? "" : " — in the wrong mode"}`);
  }
}

const failures = (mode) => results[mode].filter((r) => r.failed).length;
const times = (mode) => results[mode].filter((r) => !r.failed).map((r) => r.ms);
report(`launch failures of ${starts}, sandboxed`, failures("sandboxed"), `/${starts}`,
  "unsandboxed (WebKit's switch)", failures("unsandboxed"));
report("start to the loaded page, sandboxed (median)", median(times("sandboxed")), "ms",
  "unsandboxed (WebKit's switch)", median(times("unsandboxed")));
