// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { click, create_harness, harness_per_test, ok, settle, type_into } from "../test_support/page_harness.jsx";
import { api_client } from "../api/api_client.js";
import { create_store } from "../store/create_store.js";
import { get_manual_skip_seconds } from "../storage/stored_keys.js";
import { SettingsPage } from "./SettingsPage.jsx";
import {
  highlight_pieces,
  manual_skip_stored_value,
  password_problem,
  shown_entry_ids,
  translation_suggestions,
} from "./settings_rules.js";
import { translation_names } from "./translation_names.js";

const h = create_harness();
const ALL = [
  "version", "connection", "password", "discord",
  "alt_connection", "skip_category", "manual_skip", "favourite_translation",
];

harness_per_test(h);
afterEach(() => {
  vi.useRealTimers();
});

function open_settings({ internetInfo } = {}) {
  const store = create_store();
  if (internetInfo) store.dispatch({ type: "common/setInternetInfo", payload: internetInfo });
  const page = h.mount(<SettingsPage />, { store });
  const entry = (id) => page.$(`[data-setting="${id}"]`);
  return {
    ...page,
    entry,
    shown: () => page.$$("[data-setting]").map((e) => e.dataset.setting),
    value: (id) => entry(id).querySelector(".value-block").textContent,
    button: (id, text) => [...entry(id).querySelectorAll("button")].find((b) => b.textContent === text),
    search: (text) => type_into(page.$(".settings-page > .search_input"), text),
  };
}

describe("which entries a query shows", () => {
  it.each([
    ["", ALL],
    ["скип", ["skip_category"]],
    ["версия", ["version"]],
    ["discord", ["discord"]],
    ["опенинг", ["skip_category", "manual_skip"]],
    [" ", ALL],
    ["  ", []],
    ["(", []],
    [".*", []],
    ["ВЕРСИЯ".toLowerCase(), ["version"]],
    ["смена пароля!", []],
  ])("%j shows %j", (query, ids) => {
    expect(shown_entry_ids(query)).toEqual(ids);
  });

  it.each([
    ["Версия приложения", "версия", [["Версия", true], [" приложения", false]]],
    ["Смена пароля", "  ", [["Смена пароля", false]]],
    ["Пропуск моментов (опенинги/эндинги)", "(", [["Пропуск моментов ", false], ["(", true], ["опенинги/эндинги)", false]]],
    ["Пропуск моментов (опенинги/эндинги)", "нги", [["Пропуск моментов (опени", false], ["нги", true], ["/энди", false], ["нги", true], [")", false]]],
    ["Пропуск моментов (опенинги/эндинги)", "скип", [["Пропуск моментов (опенинги/эндинги)", false]]],
    ["a.b.c", ".", [["a", false], [".", true], ["b", false], [".", true], ["c", false]]],
    ["aaaa", "aa", [["aa", true], ["aa", true]]],
  ])("%j cut by %j", (text, query, pieces) => {
    expect(highlight_pieces(text, query).map((p) => [p.text, p.marked])).toEqual(pieces);
  });
});

describe("the page's search field", () => {
  it("ВЕРСИЯ is shown lower-cased, shows only the version entry and marks Версия", async () => {
    const page = open_settings();
    await page.search("ВЕРСИЯ");
    expect(page.$(".settings-page > .search_input").value).toBe("версия");
    expect(page.shown()).toEqual(["version"]);
    await settle();
    expect(page.texts(".settings-setting-title .queried-setting")).toEqual(["Версия"]);
  });

  it("скип shows the skip category entry with no marked part; ( hides every entry", async () => {
    const page = open_settings();
    await page.search("скип");
    expect(page.shown()).toEqual(["skip_category"]);
    expect(page.$$(".queried-setting, .zxc")).toHaveLength(0);
    await page.search("(");
    expect(page.shown()).toEqual([]);
  });

  it("a new query swaps the marks to zxc and back 10 ms later", async () => {
    vi.useFakeTimers();
    const page = open_settings();
    await page.search("о");
    expect(page.$$(".settings-setting-title .zxc").length).toBeGreaterThan(0);
    expect(page.$$(".settings-setting-title .queried-setting")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(page.$$(".settings-setting-title .zxc")).toHaveLength(0);
    expect(page.$$(".settings-setting-title .queried-setting").length).toBeGreaterThan(0);
  });
});

describe("information entries", () => {
  it.each([
    [() => "1.3.0", "1.3.0 (linux)"],
    [() => { throw "boom"; }, "error (linux)"],
  ])("the version label", async (version, text) => {
    h.stop();
    h.start({ "plugin:app|version": version });
    globalThis.platform_info_global = { os_type: "linux" };
    const page = open_settings();
    await settle();
    expect(page.value("version")).toBe(text);
    delete globalThis.platform_info_global;
  });

  it.each([
    [{ country: "Латвия", city: "Рига", ip: "10.1.2.3" }, ["Местоположение: Латвия, Рига", "IP: 10.1.2.3"]],
    [undefined, ["Местоположение: , ", "IP: "]],
  ])("connection information %j, blurred", async (internetInfo, lines) => {
    const page = open_settings({ internetInfo });
    const block = page.entry("connection").querySelector(".value-block.spoiler");
    expect([...block.children].map((e) => e.textContent)).toEqual(lines);
  });
});

describe("password change", () => {
  it.each([
    ["ab", "cd", "Введенные пароли не совпадают!"],
    ["abc", "abc", "Пароль слишком ненадежный!"],
    ["abcd efgh", "abcd efgh", "Пароль содержит пробелы!"],
    ["12345678", "12345679", "Введенные пароли не совпадают!"],
    ["1234567", "1234567", "Пароль слишком ненадежный!"],
    ["12345678", "12345678", null],
    ["пароль\tдлинный", "пароль\tдлинный", null],
  ])("%j / %j → %j", (a, b, problem) => {
    expect(password_problem(a, b)).toBe(problem);
  });

  const fill = async (page, a, b) => {
    const [first, second] = page.entry("password").querySelectorAll("input[type=password]");
    await type_into(first, a);
    await type_into(second, b);
    await click(page.button("password", "Сменить"));
    await settle();
    return [first, second];
  };

  it("a failed check sends nothing; a good password is posted and the fields are emptied", async () => {
    h.set_routes({ "POST app2/users/update/password": ok({ ignored: true }) });
    const page = open_settings();
    await fill(page, "abc", "abc");
    expect(page.$(".settings-result-text").textContent).toBe("Пароль слишком ненадежный!");
    expect(h.sent()).toEqual([]);
    const fields = await fill(page, "новый_пароль2", "новый_пароль2");
    expect(h.sent()).toEqual(["POST app2/users/update/password"]);
    expect(api_body()).toEqual({ password: "новый_пароль2" });
    expect(page.$(".settings-result-text").textContent).toBe("Пароль успешно изменен!");
    expect(fields.map((f) => f.value)).toEqual(["", ""]);
  });

  it.each([400, 403, 422])("a failure (%i) keeps the fields", async (status) => {
    h.set_routes({ "POST app2/users/update/password": { status, data: {} } });
    const page = open_settings();
    const fields = await fill(page, "12345678", "12345678");
    expect(page.$(".settings-result-text").textContent).toBe("Ошибка смены пароля.");
    expect(fields.map((f) => f.value)).toEqual(["12345678", "12345678"]);
  });
});

const api_body = () => {
  const { data } = api_client.defaults.adapter.sent.at(-1);
  return typeof data === "string" ? JSON.parse(data) : data;
};

describe("stored values", () => {
  // entry, its key, the stored value, what the entry shows, the button pressed, what is then
  // stored and shown. The value block ends with "Текущее значение: " and the value's label.
  it.each([
    ["discord", "discord_rich_presence_disabled", null, "Включено", "Выключить", "true", "Выключено"],
    ["discord", "discord_rich_presence_disabled", "x", "Включено", "Выключить", "true", "Выключено"],
    ["discord", "discord_rich_presence_disabled", "true", "Выключено", "Включить", "", "Включено"],
    ["alt_connection", "player_alt_conn", null, "Авто", "Включить", "true", "Включено"],
    ["alt_connection", "player_alt_conn", "", "Авто", "Выключить", "false", "Выключено"],
    ["alt_connection", "player_alt_conn", "true", "Включено", "Авто", "", "Авто"],
    ["alt_connection", "player_alt_conn", "false", "Выключено", "Авто", "", "Авто"],
    ["alt_connection", "player_alt_conn", "other", "Авто", "Включить", "true", "Включено"],
    ["skip_category", "skips_category", null, "Проверенные", "Никакие", "none", "Никакие"],
    ["skip_category", "skips_category", "v", "Проверенные", "Все", "all", "Все"],
    ["skip_category", "skips_category", "all", "Все", "Проверенные", "verified", "Проверенные"],
    ["skip_category", "skips_category", "none", "Никакие", "Все", "all", "Все"],
    ["skip_category", "skips_category", "other", "", "Никакие", "none", "Никакие"],
  ])("%s with %s = %j", async (entry, key, stored, before, press, written, after) => {
    if (stored !== null) localStorage.setItem(key, stored);
    const page = open_settings();
    expect(page.value(entry).endsWith(`Текущее значение: ${before}`)).toBe(true);
    await click(page.button(entry, press));
    expect(localStorage.getItem(key)).toBe(written);
    expect(page.value(entry).endsWith(`Текущее значение: ${after}`)).toBe(true);
    expect(JSON.parse(h.files.get("local-storage.json"))[key]).toBe(written);
    expect(h.bridge.calls.filter((c) => c.command === "update_rich_presence")).toEqual([]);
  });

  it.each([
    ["5", "5"], ["", "0"], ["45", "45"], ["012", "12"], ["1000", "1000"], ["abc", "0"],
  ])("manual skip %j is stored as %j", (typed, stored) => {
    expect(manual_skip_stored_value(typed)).toBe(stored);
  });

  it("the manual skip field: 5 is stored and kept, the players use 80; emptied stores 0 and shows 80", async () => {
    localStorage.setItem("skipTime", "30");
    const page = open_settings();
    const field = page.entry("manual_skip").querySelector("input");
    expect([field.value, field.min, field.max, field.step]).toEqual(["30", "10", "300", "5"]);
    await type_into(field, "5");
    expect([localStorage.getItem("skipTime"), field.value, get_manual_skip_seconds()]).toEqual(["5", "5", 80]);
    await type_into(field, "");
    expect([localStorage.getItem("skipTime"), field.value]).toEqual(["0", "80"]);
    await type_into(field, "120");
    expect([localStorage.getItem("skipTime"), field.value, get_manual_skip_seconds()]).toEqual(["120", "120", 120]);
  });
});

describe("favourite translation", () => {
  it("the list holds the platform's 89 names in order and 11 of ours, no repeats", () => {
    expect(translation_names).toHaveLength(100);
    expect(new Set(translation_names).size).toBe(100);
    expect(translation_names.slice(0, 3)).toEqual(["AniDUB", "SHIZA Project", "Субтитры"]);
    expect(translation_names[88]).toBe("AniLot");
    expect(translation_names.slice(-2)).toEqual(["animix.local", "Animix"]);
  });

  it.each([
    ["ani", ["AniDUB", "AniStar", "AnimeVost"]],
    ["ANI", ["AniDUB", "AniStar", "AnimeVost"]],
    [".subtitles", ["Crunchyroll.Subtitles", "FSG YakuSub Studio.Subtitles", "Wakanim.Subtitles"]],
    ["многоголосый", ["AniStar Многоголосый", "Люб. Многоголосый", "Проф. Многоголосый"]],
    ["(", []],
    ["", []],
  ])("%j suggests %j", (typed, names) => {
    expect(translation_suggestions(typed, translation_names)).toEqual(names);
  });

  it("typing stores as typed and offers three names; a click stores the name; the query refills an empty field", async () => {
    localStorage.setItem("fav_trans", "AniDUB");
    const page = open_settings();
    await settle();
    const field = () => page.entry("favourite_translation").querySelector("input");
    expect(field().value).toBe("AniDUB");
    await type_into(field(), "ani");
    expect(localStorage.getItem("fav_trans")).toBe("ani");
    const offered = [...page.entry("favourite_translation").querySelectorAll("button")];
    expect(offered.map((b) => b.textContent)).toEqual(["AniDUB", "AniStar", "AnimeVost"]);
    await click(offered[2]);
    expect([field().value, localStorage.getItem("fav_trans")]).toEqual(["AnimeVost", "AnimeVost"]);
    await type_into(field(), "");
    expect(page.entry("favourite_translation").querySelectorAll("button")).toHaveLength(0);
    await page.search("озв");
    await settle();
    expect(field().value).toBe("");
    localStorage.setItem("fav_trans", "Studio Band");
    await page.search("озвуч");
    await settle();
    expect(field().value).toBe("Studio Band");
  });

  it("every entry reads its value again when the page is opened again", async () => {
    const first = open_settings();
    await click(first.button("skip_category", "Все"));
    first.unmount();
    const again = open_settings();
    expect(again.value("skip_category")).toBe("Текущее значение: Все");
    expect(JSON.parse(h.files.get("local-storage.json")).skips_category).toBe("all");
  });
});
