// @vitest-environment jsdom
import React, { act } from "react";
import { api_client } from "../api/api_client.js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_store } from "../store/create_store.js";
import { setCurrentAnime } from "../store/common_slice.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { render_page } from "../test_support/render_page.jsx";
import { ExternalPlayerPage } from "./ExternalPlayerPage.jsx";
import { frame_origin } from "./frame_messages.js";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const PLAYER = "https://127.0.0.1:27809";
let link;
let server;
let original_adapter;
let page;

async function open(anime = { id: 5114 }) {
  const store = create_store();
  if (anime) store.dispatch(setCurrentAnime(anime));
  page = await render_page(store, <ExternalPlayerPage />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  return store;
}

const post = (data, origin = PLAYER) =>
  act(async () => window.dispatchEvent(new MessageEvent("message", { data, origin })));
const saves = () => server.sent.filter((r) => r.url.endsWith("episodes/saves/save")).map((r) => r.data);
const tick = () => act(() => vi.advanceTimersByTimeAsync(14100));

beforeEach(() => {
  vi.useFakeTimers();
  link = `${PLAYER}/serial/5114/abc/720p`;
  original_adapter = api_client.defaults.adapter;
  server = fake_adapter((request) => {
    if (request.url.includes("videos/kodiklink/")) {
      return link === null ? { status: 404, data: "" } : { status: 200, data: link };
    }
    return { status: 201, data: {} };
  });
  api_client.defaults.adapter = server;
  install_fake_bridge({ "plugin:app|version": () => "1.3.0" });
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  page.unmount();
  api_client.defaults.adapter = original_adapter;
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("external player page", () => {
  it("shows the outside page in a frame below the title bar", async () => {
    await open();
    const frame = document.querySelector("iframe.iframe_player");
    expect(frame.getAttribute("src")).toBe(link);
    expect(frame.style.top).toBe("28px");
    expect(frame.style.height).toBe("calc(100vh - 28px)");
    expect(frame.hasAttribute("allowfullscreen")).toBe(true);
  });

  it("sandboxes the frame: its own scripts and origin and full screen, no navigation of our window", async () => {
    await open();
    const frame = document.querySelector("iframe.iframe_player");
    const tokens = frame.getAttribute("sandbox").split(/\s+/).filter(Boolean).sort();
    expect(tokens).toEqual(["allow-presentation", "allow-same-origin", "allow-scripts"]);
    expect(frame.getAttribute("allow")).toBe("fullscreen");
  });

  it("saves the frame's progress every 14,100 ms; before an episode report, episode 1 and Русский", async () => {
    await open();
    await post({ key: "kodik_player_time_update", value: "12.6" });
    await post({ key: "kodik_player_duration_update", value: 1420.4 });
    await tick();
    expect(saves()).toEqual([{ anime_id: 5114, number: 1, translation: "Русский", time: 13, duration: 1420 }]);
    await post({
      key: "kodik_player_current_episode",
      value: { episode: 3, season: 1, translation: { id: 609, title: "AniDUB" } },
    });
    await post({ key: "kodik_player_current_episode", value: { episode: 4 } });
    await tick();
    await tick();
    expect(saves().slice(1)).toEqual([
      { anime_id: 5114, number: 4, translation: "AniDUB", time: 13, duration: 1420 },
      { anime_id: 5114, number: 4, translation: "AniDUB", time: 13, duration: 1420 },
    ]);
  });

  it("ignores messages from any other origin, other keys and malformed data", async () => {
    await open();
    await post({ key: "kodik_player_time_update", value: 50 }, "https://127.0.0.1:27805");
    await post({ key: "kodik_player_time_update", value: 50 }, "velmora://localhost");
    await post({ key: "other", value: 50 });
    await post("kodik_player_time_update");
    await post(null);
    await tick();
    expect(saves()).toEqual([]);
  });

  it("without a link there is no frame, no message is read and nothing is saved", async () => {
    link = null;
    await open();
    expect(document.querySelector("iframe")).toBeNull();
    expect(document.querySelector(".iframe_player_overlay_fullscreen")).not.toBeNull();
    await post({ key: "kodik_player_time_update", value: 50 });
    await tick();
    expect(saves()).toEqual([]);
  });

  it("a link that is not a web address is not framed", async () => {
    link = "javascript:parent.ipc_bridge.invoke('x')";
    await open();
    expect(document.querySelector("iframe")).toBeNull();
    expect(frame_origin("data:text/html,hi")).toBeNull();
    expect(frame_origin(`${PLAYER}/video/1/x/720p`)).toBe(PLAYER);
  });
});
