// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clear_cookies, install_fake_bridge, json_file_handlers, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { load_json, save_json } from "./json_files.js";
import { load_local_storage_mirror } from "./local_storage.js";
import { get_manual_skip_seconds, get_preferred_translation, set_setting } from "./stored_keys.js";
import { clear_tokens, read_token, write_token } from "./tokens.js";

const files = new Map();

beforeEach(() => {
  files.clear();
  localStorage.clear();
  clear_cookies();
  install_fake_bridge(json_file_handlers(files));
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  remove_fake_bridge();
});

describe("tokens", () => {
  const NOW = new Date("2024-05-01T10:00:00.700Z");
  const now_s = Math.floor(NOW.getTime() / 1000);
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(NOW);
  });

  it("writes the cookie and the stored entry with its expiry in whole seconds", () => {
    write_token("access", "tok", 43200);
    expect(document.cookie).toContain("access=tok");
    expect(localStorage.getItem("accessauth_token")).toBe(`tok:${now_s + 43200}`);
  });

  it("prefers the cookie over a stale stored entry", () => {
    localStorage.setItem("accessauth_token", "old:1");
    document.cookie = "access=fresh; max-age=100";
    expect(read_token("access")).toBe("fresh");
  });

  it("matches the cookie by its whole name", () => {
    document.cookie = "refreshTime=123; max-age=100";
    localStorage.setItem("refreshauth_token", `r1:${now_s + 10}`);
    expect(read_token("refresh")).toBe("r1");
  });

  it.each([
    ["expiry this second", `t:${now_s}`, "t"],
    ["expiry last second", `t:${now_s - 1}`, null],
    ["no colon", "t", null],
    ["colon inside the value", `a:b:${now_s + 5}`, "a:b"],
    ["expiry not a number", "t:soon", null],
  ])("stored entry with %s", (_, stored, expected) => {
    localStorage.setItem("accessauth_token", stored);
    expect(read_token("access")).toBe(expected);
  });

  it("a cleared token is gone from the cookie and the entry", () => {
    write_token("access", "tok", 43200);
    clear_tokens();
    expect(read_token("access")).toBeNull();
    expect(document.cookie).not.toContain("access=");
  });

  it("falls back to the entry alone when cookies do not persist", () => {
    write_token("refresh", "r", 604800);
    clear_cookies();
    expect(read_token("refresh")).toBe("r");
  });
});

describe("JSON files and the local-storage mirror", () => {
  it("save_json writes 2-space JSON and always resolves", async () => {
    await save_json("a.json", { x: [1] });
    expect(files.get("a.json")).toBe('{\n  "x": [\n    1\n  ]\n}');
    const cyclic = {};
    cyclic.self = cyclic;
    await expect(save_json("b.json", cyclic)).resolves.toBeUndefined();
    expect(console.log).toHaveBeenCalledWith("Ошибка сохранения:", expect.anything());
  });

  it("load_json resolves null for a file holding null and rejects 'null' otherwise", async () => {
    files.set("n.json", "null");
    await expect(load_json("n.json")).resolves.toBeNull();
    files.set("bad.json", "{oops");
    await expect(load_json("bad.json")).rejects.toThrow("null");
    await expect(load_json("missing.json")).rejects.toThrow("null");
    expect(console.log).toHaveBeenCalledWith("Ошибка загрузки:", "Файл не найден");
  });

  it("set_setting mirrors every entry but the token entries, in key order", async () => {
    localStorage.setItem("theme", "light");
    write_token("access", "secret-a", 100);
    write_token("refresh", "secret-r", 100);
    write_token("refreshTime", "1", 100);
    set_setting("volume", "40");
    await vi.waitFor(() => expect(JSON.parse(files.get("local-storage.json"))).toHaveProperty("volume"));
    const text = files.get("local-storage.json");
    expect(JSON.parse(text)).toEqual({ theme: "light", volume: "40" });
    expect(text).not.toContain("secret");
  });

  it("the restore keeps entries local storage still holds", async () => {
    localStorage.setItem("theme", "light");
    set_setting("volume", "40");
    await vi.waitFor(() => expect(files.get("local-storage.json")).toContain("light"));
    localStorage.setItem("theme", "dark");
    localStorage.removeItem("volume");
    await load_local_storage_mirror();
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(localStorage.getItem("volume")).toBe("40");
  });

  it("the mirror is restored at start; a missing or null file writes nothing", async () => {
    files.set("local-storage.json", JSON.stringify({ volume: "40", skipTime: "120" }));
    await load_local_storage_mirror();
    expect(localStorage.getItem("volume")).toBe("40");
    expect(localStorage.getItem("skipTime")).toBe("120");

    localStorage.clear();
    files.set("local-storage.json", "null");
    await expect(load_local_storage_mirror()).resolves.toBeUndefined();
    files.delete("local-storage.json");
    await expect(load_local_storage_mirror()).resolves.toBeUndefined();
    expect(localStorage.length).toBe(0);
  });
});

describe("settings", () => {
  it.each([
    ["5", 80],
    ["301", 80],
    [null, 80],
    ["abc", 80],
    ["300", 300],
    ["10", 10],
  ])("skipTime %s gives %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("skipTime", stored);
    expect(get_manual_skip_seconds()).toBe(expected);
  });

  it("the anime's own translation wins, then the favourite", () => {
    localStorage.setItem("fav_trans", "Субтитры");
    localStorage.setItem("translation_12", "");
    expect(get_preferred_translation(12)).toBe("Субтитры");
    localStorage.setItem("translation_12", "AniLibria");
    expect(get_preferred_translation(12)).toBe("AniLibria");
    localStorage.clear();
    expect(get_preferred_translation(12)).toBe("");
  });
});
