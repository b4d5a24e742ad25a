// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { Provider } from "react-redux";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fetch_playlist } from "../api/endpoints.js";
import { setPage2 } from "../store/common_slice.js";
import { create_store } from "../store/create_store.js";
import { addDownloadTask, cancelTask, selectDownloadTasks, setTasksToCancel } from "../store/videos_slice.js";
import { remove_fake_bridge } from "../test_support/fake_bridge.js";
import { DownloadManager } from "./DownloadManager.jsx";
import { install_fake_native } from "../test_support/fake_native.js";
import { failed_downloads } from "./failed_downloads.js";
import { sha256_hex } from "./sha256_hex.js";

vi.mock("../api/endpoints.js", () => ({ fetch_playlist: vi.fn() }));
// The digest itself is tested on its own; here it answers without leaving the fake clock's turn.
vi.mock("./sha256_hex.js", async () => {
  const { createHash } = await import("node:crypto");
  return { sha256_hex: async (text) => createHash("sha256").update(text, "utf8").digest("hex") };
});

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const HOST = "https://127.0.0.1:27808";
const playlist_url = (id) => `${HOST}/hls/${id}/1/720/index.m3u8?token=secret`;
const segment_url = (id, i) => `${HOST}/hls/${id}/1/720/seg_00${i}.ts`;
const playlist_text = (id, n) =>
  ["#EXTM3U", ...Array.from({ length: n }, (_, i) => `#EXTINF:4.0,\r\n${segment_url(id, i)}`), "#EXT-X-ENDLIST"].join(
    "\r\n",
  );

function make_task(id, extra = {}) {
  return {
    title: `Аниме ${id} 1 эп. в AniDUB (720p)`,
    src: playlist_url(id),
    anime_id: id,
    episode: 1,
    translation: "AniDUB",
    quality: 720,
    fragsDone: 0,
    fragsAll: 999,
    ...extra,
  };
}

let native;
let store;
let root;
let container;
let download_times;

async function run_for(ms, step = 100) {
  for (let passed = 0; passed < ms; passed += step) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(step);
    });
  }
}

// Whatever brings a task back (the user, a tasks file that could not be written) asks for it
// every 2 s, until `until_s` seconds after `start`.
async function ask_every_2_s(task, start, until_s) {
  while (Date.now() - start < until_s * 1000) {
    act(() => store.dispatch(addDownloadTask(task)));
    await run_for(2000, 500);
  }
}

// The playlist requests made since `start`, in whole seconds after it.
const requests_since = (start) =>
  playlist_requested_at.filter((at) => at >= start).map((at) => Math.round((at - start) / 1000));

function mount() {
  container = document.createElement("div");
  root = createRoot(container);
  act(() =>
    root.render(
      <Provider store={store}>
        <DownloadManager />
      </Provider>,
    ),
  );
}

// When each playlist request was made (the fake clock's Date.now()).
let playlist_requested_at;

function install({ playlists = {}, download } = {}) {
  playlist_requested_at = [];
  fetch_playlist.mockImplementation(async (url) => {
    playlist_requested_at.push(Date.now());
    const id = Number(/hls\/(\d+)\//.exec(url)[1]);
    if (!(id in playlists)) throw new Error("Network Error");
    return { data: playlists[id], status: 200 };
  });
  download_times = [];
  native = install_fake_native({
    download: async (args) => {
      download_times.push({ url: args.url, at: Date.now() });
      return download ? download(args) : 2;
    },
  });
}

const tasks_in_store = () => selectDownloadTasks(store.getState());
const segment_downloads = () => native.downloads.filter((d) => d.filename.endsWith(".ts"));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.spyOn(console, "log").mockImplementation(() => {});
  store = create_store();
  for (const entry of failed_downloads.snapshot()) failed_downloads.dismiss(entry.title);
});
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  remove_fake_bridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("DownloadManager", () => {
  it("takes up the unfinished tasks of download_tasks.json and completes them", async () => {
    install({ playlists: { 7: playlist_text(7, 3) } });
    const task = make_task(7, { fragsDone: 2, fragsAll: 3 });
    native.write("download_tasks.json", [task, make_task(8, { done: true })]);
    mount();
    await run_for(500);
    expect(tasks_in_store().map((t) => t.title)).toEqual([task.title]);
    expect(native.read("download_tasks.json").map((t) => t.title)).toEqual([task.title]);

    await run_for(12000);
    expect(fetch_playlist).toHaveBeenCalledTimes(1);
    expect(fetch_playlist).toHaveBeenCalledWith(task.src);
    const playlist_name = `${await sha256_hex(task.src)}.m3u8`;
    const segment_names = await Promise.all([0, 1, 2].map(async (i) => `${await sha256_hex(segment_url(7, i))}.ts`));
    expect(native.downloads.map((d) => [d.relativePath, d.filename])).toEqual(
      [playlist_name, ...segment_names].map((name) => ["frags", name]),
    );
    expect(native.read("frags.json")).toEqual([
      { server: "hls/7/1/720/index.m3u8", local: `/data/frags/${playlist_name}`, epTitle: task.title },
      ...segment_names.map((name, i) => ({
        server: `hls/7/1/720/seg_00${i}.ts`,
        local: `/data/frags/${name}`,
        epTitle: task.title,
      })),
    ]);
    expect(native.read("downloaded_episodes.json")).toEqual([
      { anime_id: 7, episode: 1, translation: "AniDUB", quality: 720, title: task.title },
    ]);
    expect(tasks_in_store()).toEqual([]);
    expect(native.read("download_tasks.json")).toEqual([]);
  });

  it("reports progress per segment and pauses 3 s after each", async () => {
    install({ playlists: { 7: playlist_text(7, 3) } });
    mount();
    await run_for(200);
    const seen = [];
    const unsubscribe = store.subscribe(() => {
      const task = tasks_in_store()[0];
      if (task && !seen.some((s) => s.fragsDone === task.fragsDone)) seen.push({ ...task });
    });
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(12000);
    unsubscribe();
    expect(seen.map((t) => [t.fragsDone, t.fragsAll, t.done])).toEqual([
      [0, 999, undefined],
      [1, 3, undefined],
      [2, 3, undefined],
      [3, 3, true],
    ]);
    const gaps = segment_downloads().map((_, i) => (i ? download_times[i + 1].at - download_times[i].at : 0));
    expect(gaps.slice(1).every((gap) => gap >= 3000 && gap < 3300)).toBe(true);
  });

  it("stops before the next segment once the task is cancelled; the segment under way is kept", async () => {
    let release;
    install({
      playlists: { 7: playlist_text(7, 4) },
      download: (args) =>
        args.filename.endsWith(".ts") && segment_downloads().length === 1
          ? new Promise((resolve) => (release = () => resolve(2)))
          : 2,
    });
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(300);
    expect(segment_downloads()).toHaveLength(1);
    act(() => store.dispatch(cancelTask({ title: make_task(7).title, src: "" })));
    await run_for(1000);
    await act(async () => release());
    await run_for(5000);
    expect(segment_downloads()).toHaveLength(1);
    expect(native.read("frags.json")).toHaveLength(2);
    expect(native.read("downloaded_episodes.json")).toBeUndefined();
    expect(tasks_in_store()).toEqual([]);
    expect(failed_downloads.snapshot()).toEqual([]);
  });

  it("goes on when the pending cancellations are dropped before the next segment", async () => {
    install({ playlists: { 7: playlist_text(7, 2) } });
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(300);
    act(() => store.dispatch(cancelTask({ title: make_task(7).title, src: "" })));
    act(() => store.dispatch(setTasksToCancel([])));
    await run_for(8000);
    expect(native.read("downloaded_episodes.json")).toHaveLength(1);
  });

  it("waits 10 s before a segment once the minute's downloads pass 50 MiB on the player page", async () => {
    install({ playlists: { 7: playlist_text(7, 4) }, download: (args) => (args.filename.endsWith(".ts") ? 30 : 0.01) });
    act(() => store.dispatch(setPage2({ page: "player" })));
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(40000);
    const at = download_times.slice(1).map((d) => d.at);
    const gaps = at.slice(1).map((t, i) => t - at[i]);
    // 30 MiB, then 60 MiB (> 50): every further segment waits 10 s more than the 3 s pause, until
    // the counter is set back at the minute.
    expect(gaps.map((g) => Math.round(g / 1000))).toEqual([3, 13, 13]);
  });

  it("ends a run whose segment never downloads after 10 tries, and says so", async () => {
    install({
      playlists: { 7: playlist_text(7, 2) },
      download: (args) => (args.filename.endsWith(".ts") ? "Ошибка HTTP: HTTP status server error (503)" : 1),
    });
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(9 * 61000 + 2000, 1000);
    expect(segment_downloads()).toHaveLength(10);
    const at = download_times.slice(1).map((d) => d.at);
    expect(at.slice(1).map((t, i) => Math.round((t - at[i]) / 1000))).toEqual(Array(9).fill(61));
    expect(tasks_in_store()).toEqual([]);
    expect(native.read("download_tasks.json")).toEqual([]);
    expect(native.read("downloaded_episodes.json")).toBeUndefined();
    expect(failed_downloads.snapshot()).toEqual([{ title: make_task(7).title, anime_id: 7 }]);

    // Downloading it again takes the notice away.
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(100);
    expect(failed_downloads.snapshot()).toEqual([]);
    act(() => store.dispatch(cancelTask(make_task(7))));
    await run_for(2000);
    expect(tasks_in_store()).toEqual([]);
  });

  it("ends the retries at once when the task is cancelled", async () => {
    install({
      playlists: { 7: playlist_text(7, 2) },
      download: (args) => (args.filename.endsWith(".ts") ? "Ошибка запроса: error sending request" : 1),
    });
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(5000);
    expect(segment_downloads()).toHaveLength(1);
    act(() => store.dispatch(cancelTask(make_task(7))));
    await run_for(1500);
    expect(tasks_in_store()).toEqual([]);
    await run_for(120000, 1000);
    expect(segment_downloads()).toHaveLength(1);
    expect(failed_downloads.snapshot()).toEqual([]);
  });

  it.each([
    ["the playlist cannot be fetched", {}, 0, "the playlist could not be fetched: Network Error"],
    ["the playlist is empty", { 7: "" }, 0, "the playlist is empty"],
    [
      "the playlist cannot be stored",
      { 7: playlist_text(7, 2) },
      1,
      "the playlist could not be stored: Не удалось создать файл: No space left on device (os error 28)",
    ],
  ])("ends the run silently when %s, and logs why", async (_, playlists, downloads, reason) => {
    install({ playlists, download: () => "Не удалось создать файл: No space left on device (os error 28)" });
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(3000);
    expect(native.downloads).toHaveLength(downloads);
    expect(tasks_in_store()).toEqual([]);
    expect(native.read("frags.json")).toBeUndefined();
    expect(native.read("download_tasks.json")).toEqual([]);
    expect(failed_downloads.snapshot()).toEqual([]);
    expect(console.log).toHaveBeenCalledWith("download run ended", make_task(7).title, "failed", reason);
  });

  // A full disk: neither the playlist nor the tasks file can be written. The run's end cannot take
  // the task out of the file, and whatever would bring it back (the manager's reload of the file
  // when its list empties, the user asking again) must not turn into a stream of requests.
  describe("a task whose playlist cannot be stored", () => {
    const full = "Не удалось создать файл: No space left on device (os error 28)";
    const playlist_requests = () => fetch_playlist.mock.calls.length;

    function install_full_disk({ tasks_file_full }) {
      install({ playlists: { 7: playlist_text(7, 2) }, download: () => full });
      fetch_playlist.mockClear();
      // The playlist answers after a network's moment, as a server does.
      fetch_playlist.mockImplementation(() => {
        playlist_requested_at.push(Date.now());
        return new Promise((resolve) => setTimeout(() => resolve({ data: playlist_text(7, 2), status: 200 }), 20));
      });
      native.write("download_tasks.json", [make_task(7)]);
      if (tasks_file_full) native.fail_write("download_tasks.json", full);
    }

    it("is not brought back from the tasks file that still holds it", async () => {
      install_full_disk({ tasks_file_full: true });
      mount();
      await run_for(60000, 500);
      expect(playlist_requests()).toBe(1);
      expect(tasks_in_store()).toEqual([]);
      // The script thread stays free: a handful of commands in a minute, not a storm.
      expect(native.bridge.calls.length).toBeLessThan(20);
      expect(native.read("download_tasks.json")).toEqual([make_task(7)]);

      // Once the disk has room, the file follows the list again.
      native.heal();
      act(() => store.dispatch(addDownloadTask(make_task(8))));
      await run_for(1000);
      expect(native.read("download_tasks.json")).toEqual([]);
    });

    it("asked for again and again, asks its server after pauses that double from 15 s", async () => {
      install_full_disk({ tasks_file_full: false });
      const start = Date.now();
      mount();
      await ask_every_2_s(make_task(7), start, 120);
      // Each pause counts from the end of the failed run before it: 15 s, 30 s, then 60 s.
      expect(requests_since(start)).toEqual([0, 15, 45, 105]);
      // A pause is cut short by cancelling the task.
      act(() => store.dispatch(cancelTask(make_task(7))));
      await run_for(1500);
      expect(tasks_in_store()).toEqual([]);
    });
  });

  it("after a run that got its playlist, runs again at once and pauses 15 s after the next failure", async () => {
    const playlists = {};
    install({ playlists });
    const start = Date.now();
    mount();
    // The server fails twice, so the pause before the third run has grown to 30 s.
    await ask_every_2_s(make_task(7), start, 40);
    expect(requests_since(start)).toEqual([0, 15]);
    // The third run gets its playlist and completes.
    playlists[7] = playlist_text(7, 1);
    await ask_every_2_s(make_task(7), start, 46);
    expect(requests_since(start)).toEqual([0, 15, 45]);
    await run_for(10000);
    expect(native.read("downloaded_episodes.json")).toHaveLength(1);
    expect(tasks_in_store()).toEqual([]);

    // The server fails again: no pause before this run, and 15 s (not 60 s) before the next.
    delete playlists[7];
    const again = Date.now();
    await ask_every_2_s(make_task(7), again, 40);
    expect(requests_since(again)).toEqual([0, 15]);
  });

  it.each([
    ["frags.json cannot be written", (n) => n.fail_write("frags.json", "No space left on device (os error 28)"), 0],
    ["frags.json cannot be read", (n) => n.fail_read("frags.json", "Permission denied (os error 13)"), 0],
    [
      "downloaded_episodes.json cannot be written",
      (n) => n.fail_write("downloaded_episodes.json", "No space left on device (os error 28)"),
      2,
    ],
  ])("fails the run and says so when %s", async (_, arrange, segments) => {
    install({ playlists: { 7: playlist_text(7, 2) } });
    const earlier = [{ anime_id: 5, episode: 1, translation: "AniDUB", quality: 720, title: "Старое" }];
    native.write("downloaded_episodes.json", earlier);
    arrange(native);
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(12000);
    expect(tasks_in_store()).toEqual([]);
    expect(segment_downloads()).toHaveLength(segments);
    native.heal();
    expect(native.read("downloaded_episodes.json")).toEqual(earlier);
    expect(failed_downloads.snapshot()).toEqual([{ title: make_task(7).title, anime_id: 7 }]);
  });

  it("completes a playlist of relative URIs at once, with only the playlist stored", async () => {
    install({ playlists: { 7: "#EXTM3U\n#EXTINF:4,\nseg_000.ts\n#EXT-X-ENDLIST\n" } });
    mount();
    act(() => store.dispatch(addDownloadTask(make_task(7))));
    await run_for(1000);
    expect(native.downloads).toHaveLength(1);
    expect(native.read("downloaded_episodes.json")).toHaveLength(1);
  });

  it("loses no record when two runs store their segments at the same moment", async () => {
    install({ playlists: { 7: playlist_text(7, 5), 8: playlist_text(8, 5) } });
    mount();
    act(() => {
      store.dispatch(addDownloadTask(make_task(7)));
      store.dispatch(addDownloadTask(make_task(8)));
    });
    await run_for(20000);
    // Both runs' downloads answered at the same fake moments.
    const pairs = download_times.filter((d) => d.url.includes("seg_"));
    for (let i = 0; i < 5; ++i) {
      const of = (id) => pairs.find((d) => d.url === segment_url(id, i)).at;
      expect(Math.abs(of(7) - of(8))).toBeLessThan(100);
    }
    const records = native.read("frags.json");
    expect(records).toHaveLength(12);
    expect(native.read("downloaded_episodes.json").map((r) => r.anime_id).sort()).toEqual([7, 8]);
    expect(tasks_in_store()).toEqual([]);
  });
});
