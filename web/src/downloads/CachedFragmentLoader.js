import Hls from "hls.js";
import { invoke } from "../bridge/ipc.js";
import { load_fragment_records } from "./fragment_records.js";
import { exact_buffer, reply_bytes } from "./local_bytes.js";
import { server_key } from "./server_key.js";

const NetworkLoader = Hls.DefaultConfig.loader;

// Statistics of a hand-over from disk: no download time, no bandwidth estimate.
function fill_disk_stats(stats, length, t) {
  stats.aborted = false;
  stats.loaded = length;
  stats.retry = 0;
  stats.total = length;
  stats.chunkCount = 1;
  stats.bwEstimate = 0;
  stats.loading = { start: t, first: t, end: t };
  stats.parsing = { start: t, end: t };
  stats.buffering = { start: t, first: t, end: t };
  return stats;
}

// A path recorded while the data folder was unknown is relative; it names no stored file.
const is_absolute_path = (path) => /^(\/|\\\\|[A-Za-z]:[\\/])/.test(path);

// The player's loader: a playlist or segment that was downloaded is served from its stored file;
// everything else, and any failure on the way, goes to the library's network loader. The library
// makes one loader per request, so each request reads frags.json afresh.
export class CachedFragmentLoader extends NetworkLoader {
  #aborted = false;

  constructor(config) {
    super(config);
    this.cacheInfo = [];
    this.cacheLoaded = false;
  }

  load(context, config, callbacks) {
    // Set as the network loader sets them, so that an abort while the disk is read reaches the
    // library's onAbort.
    this.context = context;
    this.config = config;
    this.callbacks = callbacks;
    this.#read_stored(context).then(
      (data) => this.#hand_over(data, context, config, callbacks),
      (error) => {
        console.log("loader", "cache failed", error);
        this.#hand_over(null, context, config, callbacks);
      },
    );
  }

  // Abort and destroy both end here: a request the library has given up gets no answer.
  abortInternal() {
    this.#aborted = true;
    super.abortInternal();
  }

  #hand_over(data, context, config, callbacks) {
    if (this.#aborted || !this.stats) return;
    if (data === null) {
      super.load(context, config, callbacks);
      return;
    }
    const stats = fill_disk_stats(this.stats, data.length_bytes, performance.now());
    callbacks.onSuccess({ url: context.url, data: data.payload }, stats, context, null);
  }

  // The stored content for the request's URL, or null when there is none to serve.
  async #read_stored(context) {
    if (!this.cacheLoaded) {
      this.cacheInfo = await load_fragment_records();
      this.cacheLoaded = true;
    }
    const key = server_key(context.url);
    const record = this.cacheInfo.find((r) => r?.server === key);
    if (!record || !record.local) return null;
    console.log("loader", "cache from", record.local);
    if (!is_absolute_path(record.local)) throw new Error(`not a stored file: ${record.local}`);
    const bytes = reply_bytes(await invoke("read_local_file", { path: record.local }));
    // No playlist or segment is empty: an empty read is a fault on the way, not the content.
    if (bytes.byteLength === 0) throw new Error(`empty read: ${record.local}`);
    const payload = context.url.includes(".m3u8")
      ? new TextDecoder("utf-8").decode(bytes)
      : exact_buffer(bytes);
    return { payload, length_bytes: bytes.byteLength };
  }
}
