import { move_aside, read_json_file, write_json_file } from "./json_files.js";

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

  // One read-modify-write cycle: modify(current) gets the file's value and returns the new
  // value, or undefined to leave the file as it is. Resolves with the value the file holds
  // afterwards.
  // - no file: current is fallback();
  // - a file that is not JSON, or whose value fails is_intact: its text is first kept aside
  //   (move_aside), then current is fallback();
  // - a file that could not be read: rejects and writes nothing, so the file survives;
  // - a failed write rejects.
  function update_json_file(filename, modify, fallback = () => null, is_intact = () => true) {
    return run_exclusive(filename, async () => {
      const read = await read_json_file(filename);
      let current;
      if (!read.found) {
        current = fallback();
      } else if (!read.damaged && is_intact(read.value)) {
        current = read.value;
      } else {
        await move_aside(filename, read.text);
        current = fallback();
      }
      const next = await modify(current);
      if (next === undefined) return current;
      await write_json_file(filename, next);
      return next;
    });
  }

  // A list file: change(list) returns { next, result }; the cycle writes next and resolves with
  // result. A file that holds something other than a list counts as damaged.
  function update_list(filename, change) {
    let result;
    return update_json_file(
      filename,
      (list) => {
        const changed = change(list);
        result = changed.result;
        return changed.next;
      },
      () => [],
      Array.isArray,
    ).then(() => result);
  }

  return { run_exclusive, update_json_file, update_list };
}

// The queues of the running page: every module that rewrites a cache file goes through these,
// so that all writers of one file share one queue.
const page_queues = create_file_queues();

export const run_exclusive = page_queues.run_exclusive;
export const update_json_file = page_queues.update_json_file;
export const update_list = page_queues.update_list;
