import { load_json, save_json } from "../bridge/json_files.js";

// Cache files are rewritten whole, so two read-modify-write cycles of one file that overlap lose
// the first one's change. Each file gets a queue: a cycle starts only when the previous cycle of
// the same file has finished. Cycles of different files still run side by side.
export function create_file_queues() {
  const tails = new Map();

  // Runs task() after every task queued earlier for the same file; resolves or rejects with its
  // outcome. A failing task does not stop the queue.
  function run_exclusive(filename, task) {
    const previous = tails.get(filename) ?? Promise.resolve();
    const outcome = previous.then(() => task());
    const tail = outcome.then(
      () => undefined,
      () => undefined,
    );
    tails.set(filename, tail);
    tail.then(() => {
      if (tails.get(filename) === tail) tails.delete(filename);
    });
    return outcome;
  }

  // One read-modify-write cycle: modify(current) gets the file's value (fallback() when the file
  // is missing or unreadable) and returns the new value, or undefined to leave the file as it is.
  // Resolves with the value the file holds afterwards.
  function update_json_file(filename, modify, fallback = () => null) {
    return run_exclusive(filename, async () => {
      const current = await load_json(filename).catch(() => fallback());
      const next = await modify(current);
      if (next === undefined) return current;
      await save_json(filename, next);
      return next;
    });
  }

  return { run_exclusive, update_json_file };
}

// The queues of the running page: every module that rewrites a cache file goes through these,
// so that all writers of one file share one queue.
const page_queues = create_file_queues();

export const run_exclusive = page_queues.run_exclusive;
export const update_json_file = page_queues.update_json_file;
