import { install_fake_bridge } from "./fake_bridge.js";

// Test double of the native side the downloads use: cache files in memory, a data folder
// "/data", downloads that answer from a table (size in MiB, or a function of the call), stored
// files kept as bytes. Every cache-file command answers a few turns later (no timer, so fake
// clocks need not run), so that overlapping updates of one file interleave as in the program.
// fail_read / fail_write make the cache-file commands of one name answer an error text.
export function install_fake_native({ data_dir = "/data", download } = {}) {
  const cache = new Map();
  const read_faults = new Map();
  const write_faults = new Map();
  const disk = new Map();
  const downloads = [];
  const later = async () => {
    for (let turn = 0; turn < 5; ++turn) await null;
  };
  const bridge = install_fake_bridge({
    read_json: async ({ filename }) => {
      await later();
      if (read_faults.has(filename)) throw read_faults.get(filename);
      if (!cache.has(filename)) throw "Файл не найден";
      return cache.get(filename);
    },
    write_json: async ({ filename, data }) => {
      await later();
      if (write_faults.has(filename)) throw write_faults.get(filename);
      cache.set(filename, data);
      return null;
    },
    get_appdata_dir: () => data_dir,
    "plugin:path|join": ({ paths }) => paths.filter((p) => p !== "").join("/"),
    download_file_from_url: async (args) => {
      downloads.push(args);
      const answer = download ? await download(args) : 1;
      if (typeof answer === "string") throw answer;
      const path = `${data_dir}/${args.relativePath}/${args.filename}`;
      disk.set(path, new Uint8Array(Math.round(answer * 16)));
      return answer;
    },
    read_local_file: ({ path }) => {
      if (!disk.has(path)) throw "No such file or directory (os error 2)";
      return disk.get(path);
    },
    delete_files_async: ({ paths }) => {
      for (const path of paths) disk.delete(path);
      return null;
    },
  });
  return {
    bridge,
    cache,
    disk,
    downloads,
    read: (filename) => (cache.has(filename) ? JSON.parse(cache.get(filename)) : undefined),
    write: (filename, value) => cache.set(filename, JSON.stringify(value)),
    fail_read: (filename, text) => read_faults.set(filename, text),
    fail_write: (filename, text) => write_faults.set(filename, text),
    heal: () => {
      read_faults.clear();
      write_faults.clear();
    },
  };
}
