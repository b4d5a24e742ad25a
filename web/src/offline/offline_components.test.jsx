// @vitest-environment jsdom
import React, { useState } from "react";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { Provider } from "react-redux";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fetch_download_list } from "../api/endpoints.js";
import { fetch_video_sources, save_cached_sources } from "../sources/sources.js";
import { setCurrentAnime } from "../store/common_slice.js";
import { create_store } from "../store/create_store.js";
import { addDownloadTask, cancelTask, removeTask, setTasksToCancel, updateTaskStat } from "../store/videos_slice.js";
import { remove_fake_bridge } from "../test_support/fake_bridge.js";
import { DownloadDialog, INITIAL_HINT } from "./DownloadDialog.jsx";
import { DownloadsTab } from "./DownloadsTab.jsx";
import { EpisodeDownloadButton } from "./EpisodeDownloadButton.jsx";
import { install_fake_native } from "../test_support/fake_native.js";
import { failed_downloads } from "./failed_downloads.js";

vi.mock("../api/endpoints.js", () => ({ fetch_download_list: vi.fn() }));
vi.mock("../sources/sources.js", () => ({
  fetch_video_sources: vi.fn(),
  save_cached_sources: vi.fn(async () => {}),
  unique_values: (list) => [...new Set(list)],
}));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const ANIME = { id: 5114, titles: { russian: "Стальной алхимик: Братство" } };
const EPISODE = { number: 3, anime_id: 5114 };
const TITLE = "Стальной алхимик 3 эп. в AniDUB (720p)";

let native;
let store;
let root;
let container;

async function mount(element) {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<Provider store={store}>{element}</Provider>));
}
const settle = () => act(async () => {
  for (let i = 0; i < 20; ++i) await null;
});
const all = (selector) => [...document.querySelectorAll(selector)];
const by_text = (selector, text) => all(selector).find((e) => e.textContent.trim() === text);
const click = (element) =>
  act(async () => {
    element.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    for (let i = 0; i < 20; ++i) await null;
  });

// An episode row as the anime page makes it: the open flag, the dialog, the button; a click on
// the row itself would start playback.
function Row({ on_row_click }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="episode_row" onClick={on_row_click}>
      <DownloadDialog dwDiagOpen={open} setDwDiagOpen={setOpen} episode={EPISODE} />
      <EpisodeDownloadButton episode={EPISODE} setDwDiagOpen={setOpen} />
    </div>
  );
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  native = install_fake_native();
  store = create_store();
  store.dispatch(setCurrentAnime(ANIME));
  for (const entry of failed_downloads.snapshot()) failed_downloads.dismiss(entry.title);
  fetch_download_list.mockResolvedValue({
    data: [
      { episode: 3, translation: "AniDUB", quality: 360 },
      { episode: 3, translation: "Crunchyroll.Subtitles", quality: 1080 },
      { episode: 4, translation: "SHIZA Project", quality: 576 },
      { episode: 3, translation: "AniDUB", quality: 720 },
    ],
  });
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  document.body.innerHTML = "";
  remove_fake_bridge();
  vi.restoreAllMocks();
});

describe("DownloadDialog and EpisodeDownloadButton", () => {
  it("offers the episode's translations and their qualities and queues the chosen download", async () => {
    const on_row_click = vi.fn();
    fetch_video_sources.mockResolvedValue([
      { quality: 360, src: "https://v.test/360.m3u8" },
      { quality: 720, src: "only_auth" },
      { quality: 720, src: "https://v.test/hls/5114/3/720/index.m3u8" },
    ]);
    store.dispatch(cancelTask({ title: "something", src: "" }));
    await mount(<Row on_row_click={on_row_click} />);
    await click(document.querySelector(".episode_download_button"));
    expect(on_row_click).not.toHaveBeenCalled();
    expect(document.querySelector(".diag-hint").textContent).toBe(INITIAL_HINT);
    expect(fetch_download_list).toHaveBeenCalledWith(5114);
    expect(all(".diag-new .diag-row")[0].textContent).toBe("AniDUBCrunchyroll.Subtitles");

    await click(by_text(".diag-choice", "AniDUB"));
    expect(all(".diag-row")[1].textContent).toBe("360p720p");
    await click(by_text(".diag-choice", "720p"));
    expect(by_text(".diag-choice", "720p").className).toContain("active");
    await click(by_text(".diag-button", "Скачать"));

    expect(fetch_video_sources).toHaveBeenCalledWith(5114, 3, "AniDUB", "");
    expect(save_cached_sources).toHaveBeenCalledWith(5114, 3, "AniDUB", expect.any(Array));
    const state = store.getState().videos.videos;
    expect(state.tasksToCancel).toEqual([]);
    expect(state.downloadTasks).toEqual([
      {
        title: TITLE,
        src: "https://v.test/hls/5114/3/720/index.m3u8",
        anime_id: 5114,
        episode: 3,
        translation: "AniDUB",
        quality: 720,
        fragsDone: 0,
        fragsAll: 999,
      },
    ]);
    expect(document.querySelector(".diag")).toBeNull();
    expect(on_row_click).not.toHaveBeenCalled();
  });

  it("stays open with the hint Ошибка when no source of that quality has an address", async () => {
    fetch_video_sources.mockResolvedValue([{ quality: 720, src: "only_auth" }]);
    await mount(<Row />);
    await click(document.querySelector(".episode_download_button"));
    await click(by_text(".diag-choice", "AniDUB"));
    await click(by_text(".diag-choice", "720p"));
    await click(by_text(".diag-button", "Скачать"));
    expect(document.querySelector(".diag-hint").textContent).toBe("Ошибка");
    expect(store.getState().videos.videos.downloadTasks).toEqual([]);
  });

  it("closes on a click outside its window, not inside", async () => {
    await mount(<Row />);
    await click(document.querySelector(".episode_download_button"));
    await click(document.querySelector(".diag-window"));
    expect(document.querySelector(".diag")).not.toBeNull();
    await click(document.querySelector(".diag"));
    expect(document.querySelector(".diag")).toBeNull();
  });

  it("lists this anime's downloaded episodes in the view Скачанное", async () => {
    native.write("downloaded_episodes.json", [
      { anime_id: 5114, episode: 2, translation: "AniDUB", quality: 1080, title: "a" },
      { anime_id: 21, episode: 2, translation: "AniDUB", quality: 720, title: "b" },
    ]);
    await mount(<Row />);
    await click(document.querySelector(".episode_download_button"));
    await click(by_text(".diag-tab", "download_doneСкачанное"));
    expect(all(".diag-done-el").map((e) => e.textContent)).toEqual(["2 эпизодAniDUB, 1080p"]);
  });

  it("shows a running task's percentage first, then the downloaded mark, else the icon", async () => {
    await mount(<Row />);
    const face = () => document.querySelector(".episode_download_button").textContent;
    expect(face()).toBe("download");
    // The button matches by containment: any translation and quality of this episode.
    await act(async () => store.dispatch(addDownloadTask({ title: "Стальной алхимик 3 эп. в SHIZA (1080p)", fragsDone: 0, fragsAll: 999 })));
    expect(face()).toBe("0%");
    await act(async () => store.dispatch(updateTaskStat({ title: "Стальной алхимик 3 эп. в SHIZA (1080p)", done: 1, all: 8 })));
    expect(face()).toBe("13%");
    native.write("downloaded_episodes.json", [{ anime_id: 5114, episode: 3, translation: "x", quality: 1, title: "x" }]);
    await act(async () => store.dispatch(removeTask({ title: "Стальной алхимик 3 эп. в SHIZA (1080p)" })));
    await settle();
    expect(document.querySelector(".episode_download_button .downloaded").textContent).toBe("download_done");
  });
});

describe("DownloadsTab", () => {
  const record = (server, epTitle) => ({ server, local: `/data/frags/${server}`, epTitle });

  beforeEach(() => {
    for (const name of ["a1", "a2", "b1", "c1"]) native.disk.set(`/data/frags/${name}`, new Uint8Array(1));
    native.write("downloaded_episodes.json", [{ anime_id: 1, episode: 1, translation: "T", quality: 720, title: "A" }]);
    native.write("frags.json", [record("a1", "A"), record("b1", "B"), record("a2", "A"), record("c1", "")]);
  });

  it("shows running tasks, downloaded episodes and the partly downloaded groups", async () => {
    store.dispatch(addDownloadTask({ title: "R", anime_id: 9, fragsDone: 2, fragsAll: 3 }));
    store.dispatch(addDownloadTask({ title: "B", anime_id: 8, fragsDone: 3, fragsAll: 3, done: true }));
    await mount(<DownloadsTab />);
    await settle();
    const blocks = all(".downloads_list").map((list) => [...list.children].map((e) => e.querySelector(".downloads_el_title").textContent));
    expect(blocks).toEqual([["R"], ["A"], ["Без названия"]]);
    expect(document.querySelector(".downloads_el_percent").textContent).toBe("67%");
    expect(all(".downloads_title").map((e) => e.textContent)).toEqual(["Скачивается", "Скачано", "Скачано частично"]);

    await click(document.querySelector('.downloads_el_button[title="Остановить"]'));
    expect(store.getState().videos.videos.tasksToCancel.map((t) => t.title)).toEqual(["R"]);
    expect(store.getState().common.common.currentPage).not.toBe("loading");

    await click(document.querySelector(".downloads_el"));
    expect(store.getState().common.common.pageProps).toEqual({ id: 9 });
    expect(store.getState().common.common.currentPageLoading).toEqual({ page: "anime" });
  });

  it("deletes a downloaded episode with its records and files", async () => {
    await mount(<DownloadsTab />);
    await settle();
    await click(all(".downloads_list")[1].querySelector(".downloads_el_button"));
    await settle();
    expect(native.read("downloaded_episodes.json")).toEqual([]);
    expect(native.read("frags.json").map((r) => r.server)).toEqual(["b1", "c1"]);
    expect([...native.disk.keys()].sort()).toEqual(["/data/frags/b1", "/data/frags/c1"]);
    const groups = [...all(".downloads_list")[2].children].map((e) => e.textContent);
    expect(groups).toEqual(["B", "Без названия"].map((t) => `${t}delete`));
  });

  it("deletes a partly downloaded group, records before files", async () => {
    await mount(<DownloadsTab />);
    await settle();
    await click(all(".downloads_list")[2].querySelector(".downloads_el_button"));
    await settle();
    expect(native.read("frags.json").map((r) => r.server)).toEqual(["a1", "a2", "c1"]);
    expect(native.disk.has("/data/frags/b1")).toBe(false);
    const order = native.bridge.calls.map((c) => c.command).filter((c) => c === "write_json" || c === "delete_files_async");
    expect(order).toEqual(["write_json", "delete_files_async"]);
    expect(all(".downloads_list")[2].children).toHaveLength(1);
  });

  it("tells the user about a run that ended as failed", async () => {
    await mount(<DownloadsTab />);
    await act(async () => failed_downloads.add({ title: "F", anime_id: 3 }));
    const entry = document.querySelector(".downloads_el_failed");
    expect(entry.textContent).toContain("Не удалось скачать");
    await click(entry.querySelector(".downloads_el_button"));
    expect(document.querySelector(".downloads_el_failed")).toBeNull();
  });

  it("reads the lists again when the task list changes", async () => {
    await mount(<DownloadsTab />);
    await settle();
    native.write("frags.json", [record("a1", "A"), record("n1", "New")]);
    await act(async () => store.dispatch(setTasksToCancel([])));
    await settle();
    expect(all(".downloads_list")[2].children).toHaveLength(2);
    await act(async () => store.dispatch(addDownloadTask({ title: "X", fragsDone: 0, fragsAll: 999 })));
    await settle();
    expect([...all(".downloads_list")[2].children].map((e) => e.textContent)).toEqual(["Newdelete"]);
  });
});
