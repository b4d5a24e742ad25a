// A test fails when a page of a program it drove threw an uncaught error or left a promise
// rejection unhandled. Under automation WebKit writes the page's console to the program's standard
// error, one message a line, "<script>:<line>:<column>: " first when it knows the place:
//   velmora://localhost/assets/index-….js:5:31535: CONSOLE JS ERROR ReferenceError: Can't find variable: X
//   CONSOLE JS ERROR Unhandled Promise Rejection: Error: …
// WebKit's own reports on what it refused the page come as "CONSOLE JS ERROR" lines too ("Unsafe
// JavaScript attempt to initiate navigation …", "XMLHttpRequest cannot load … due to access
// control checks"): they are no throw of the page (a refused request fails its promise, which
// the page handles or which comes as a rejection line), so only an error object's name or the
// rejection prefix makes a fault. The page's console.error calls are logging, "CONSOLE ERROR …"
// lines, which the check leaves alone.
import { after, afterEach } from "node:test";

const FAULT = /CONSOLE JS ERROR (Unhandled Promise Rejection: |([A-Z]\w*)?(Error|Exception)\b)/;

/** The complete lines of `text` that report a page fault none of `allowed` matches. */
export function pageFaultLines(text, allowed = []) {
  return text
    .split("\n")
    .filter((line) => FAULT.test(line) && !allowed.some((pattern) => pattern.test(line)));
}

// Benchmarks and tools drive the program with the same harness outside node:test; only a test
// file registers the check (a hook would make node:test report an empty run in a plain script).
const inTestFile = /\.test\.m?js$/.test(process.argv[1] ?? "");

// Each app's output is read on from where the last check stopped, so a fault counts once, in the
// test during which it was written (one printed while a `before` hook ran counts in the first).
const watched = new Set();

function check() {
  const found = [];
  for (const entry of watched) {
    for (const stream of ["stdout", "stderr"]) {
      const text = entry.output()[stream];
      const end = text.lastIndexOf("\n") + 1;
      if (end <= entry.read[stream]) continue;
      found.push(...pageFaultLines(text.slice(entry.read[stream], end), entry.allowed));
      entry.read[stream] = end;
    }
    if (entry.stopped()) watched.delete(entry);
  }
  if (found.length > 0) {
    throw new Error(
      `the page threw (an expected error is allowed with app.allowPageErrors(pattern)):\n${found.join("\n")}`,
    );
  }
}

if (inTestFile) {
  afterEach(check);
  after(check);
}

/**
 * Watches one app's output for page faults. `output` gives {stdout, stderr} so far, `stopped`
 * whether the app has ended; gives the app's allow-list, to which a test adds the patterns of the
 * errors it provokes on purpose.
 */
export function watchPageFaults({ output, stopped, allowed = [] }) {
  const entry = { output, stopped, allowed: [...allowed], read: { stdout: 0, stderr: 0 } };
  if (inTestFile) watched.add(entry);
  return entry.allowed;
}
