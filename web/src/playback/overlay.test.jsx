// @vitest-environment jsdom
import React, { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_store } from "../store/create_store.js";
import { setCurrentAnime, setCurrentEpisode, setPlayerMessage } from "../store/common_slice.js";
import { install_fake_bridge, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { page_root } from "../test_support/render_page.jsx";
import { PlayerClock } from "./PlayerClock.jsx";
import { PlayerMessage } from "./PlayerMessage.jsx";
import { SkipPrompt } from "./SkipPrompt.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let page;
let store;

async function render(element) {
  await page.render(store, element);
}
const $ = (selector) => page.container.querySelector(selector);
const wait = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  install_fake_bridge({ write_json: () => null });
  vi.spyOn(console, "log").mockImplementation(() => {});
  store = create_store();
  page = page_root();
});
afterEach(() => {
  page.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("SkipPrompt", () => {
  const segments = [{ id: 7, from: 60, to: 150, momentType: "опенинг" }];
  const props = (time, seek, extra = {}) => ({
    uiOpacity: 10,
    skips: segments,
    time,
    seek,
    paused: false,
    duration: 1420,
    buff: false,
    pausedRef: { current: false },
    ...extra,
  });

  it("skips by itself 5 s after showing when the last two choices were skip", async () => {
    localStorage.setItem("skip_module_last_actions", "skip,skip,no_skip");
    const seek = vi.fn();
    await render(<SkipPrompt {...props(58, seek)} />);
    expect($(".skips_module").style.display).toBe("flex");
    expect($(".skips_module_button_overflow")).not.toBeNull();
    await wait(4990);
    expect(seek).not.toHaveBeenCalled();
    await wait(10);
    expect(seek).toHaveBeenCalledWith(150);
    expect(localStorage.getItem("skip_module_last_actions")).toBe("skip,skip,skip");
  });

  it("the user's skip stores the choice; controls hidden lower the prompt, which still takes clicks", async () => {
    localStorage.setItem("skip_module_last_actions", "no_skip,no_skip");
    const seek = vi.fn();
    await render(<SkipPrompt {...props(70, seek, { uiOpacity: 0 })} />);
    const style = $(".skips_module").style;
    expect([style.opacity, style.bottom, style.pointerEvents]).toEqual(["0.5", "50px", ""]);
    const skip = [...page.container.querySelectorAll(".skips_module_button")].find((b) => b.textContent === "Пропустить");
    await act(async () => skip.click());
    expect(seek).toHaveBeenCalledWith(150);
    expect(localStorage.getItem("skip_module_last_actions")).toBe("skip,no_skip,no_skip");
    await wait(6000);
    expect(seek).toHaveBeenCalledTimes(1);
  });
});

describe("PlayerMessage and PlayerClock", () => {
  it("a message hides 10 s after it was set", async () => {
    await render(<PlayerMessage />);
    expect($(".player_alert").className).toBe("player_alert hidden");
    await act(async () => store.dispatch(setPlayerMessage("Произошла ошибка сети.")));
    expect($(".player_alert").className).toBe("player_alert");
    await wait(9999);
    expect($(".player_alert").textContent).toBe("Произошла ошибка сети.");
    await wait(1);
    expect($(".player_alert").className).toBe("player_alert hidden");
  });

  it("shows загрузка... until time and duration are known; a click copies the moment", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    store.dispatch(setCurrentAnime({ id: 1, titles: { russian: "Атака титанов" } }));
    store.dispatch(setCurrentEpisode({ number: 3 }));
    await render(<PlayerClock time={0} duration={1420} buff={false} />);
    expect($(".time_time").textContent).toBe("загрузка...");
    await render(<PlayerClock time={65.4} duration={1419.6} buff={false} />);
    expect($(".time_time").textContent).toBe("01:05/23:40");
    await act(async () => $(".time_time").click());
    expect(writeText).toHaveBeenCalledWith(
      "Момент: 01:05 / 23:40\nАниме: Атака титанов\nЭпизод: 3\nСмотри на 127.0.0.1",
    );
  });
});
