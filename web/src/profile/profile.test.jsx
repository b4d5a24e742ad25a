// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { describe, expect, it } from "vitest";
import { click, create_harness, harness_per_test, held, ok, settle } from "../test_support/page_harness.jsx";
import { setPageProps } from "../store/common_slice.js";
import { create_store } from "../store/create_store.js";
import { ProfilePage } from "./ProfilePage.jsx";

const h = create_harness();
const ME = { id: "u-1", username: "demo", level: 12 };

function open_profile(username, routes = {}) {
  h.set_routes({
    [`GET users/friends/count/${encodeURIComponent(username)}`]: ok({ friends: 11, requests: 6 }),
    [`GET events/presense?users=${encodeURIComponent(username)}`]: ok([]),
    ...routes,
  });
  const store = create_store();
  store.dispatch(setPageProps(username === undefined ? undefined : { username }));
  return h.mount(<ProfilePage />, { store, user: ME });
}

const info = (page) =>
  page.$$(".profile-info-row").map((row) => [row.querySelector(".profile-info-label").textContent, row.querySelector(".profile-info-value").textContent]);

harness_per_test(h);

describe("profile page", () => {
  it("the own profile comes from the store without users/info, with both uploads and the hint", async () => {
    const page = open_profile("demo");
    await settle();
    expect(h.sent().some((s) => s.startsWith("GET users/info"))).toBe(false);
    expect(page.$(".profile-username").textContent).toContain("@demo");
    expect(page.$(".profile-username-hint").textContent).toContain("это ваше имя пользователя");
    expect(page.$(".profile-banner .profile-banner-change-input").accept).toBe("image/png, image/jpeg, image/webp");
    expect(page.$(".profile-avatar .profile-avatar-change-input").accept).toBe("image/*");
    expect(page.$(".friend-button, .profile-main-info .loader")).toBeNull();
    expect(info(page)).toEqual([["Уровень", "12"], ["Друзей", "11"], ["Подписчиков", "6"]]);
    expect(page.$(".profile-presence").textContent).toBe("");
  });

  it("another user's cached record shows at once and gives way to the server's", async () => {
    h.files.set("users.json", JSON.stringify([{ id: "k-1", username: "kenji", level: 4 }]));
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const page = open_profile("kenji", {
      "GET users/info/kenji": () => held.then(() => ok({ id: "k-1", username: "kenji", level: 5 })),
      "GET users/friends/status/kenji": ok("friend"),
      "GET events/presense?users=kenji": ok([
        { username: "kenji", updated_at: Date.now() / 1000 - 3, anime_title: "Ван-Пис", episode: 7, translation: "AniDUB", time: 61 },
      ]),
    });
    await settle();
    expect(info(page)[0]).toEqual(["Уровень", "4"]);
    expect(page.$(".profile-banner-change-input")).toBeNull();
    expect(page.$(".profile-username-hint")).toBeNull();
    expect(page.$(".friend-button").textContent).toBe("Удалить из друзей");
    expect(page.$(".profile-presence").textContent).toBe("смотрит Ван-Пис, 7 серия, AniDUB, 01:01");
    release();
    await settle();
    expect(info(page)[0]).toEqual(["Уровень", "5"]);
    expect(h.file("users.json")).toEqual([{ id: "k-1", username: "kenji", level: 5 }]);
    expect(h.sent().filter((s) => s.startsWith("GET events/presense"))).toHaveLength(1);
  });

  it.each([
    ["no user name", undefined, {}],
    ["a name with '-' is not found in users.json; the server fails", "neko-san", { "GET users/info/neko-san": { status: 404, data: {} } }],
  ])("%s: only the spinner", async (_, name, routes) => {
    h.files.set("users.json", JSON.stringify([{ id: "n-1", username: "neko-san", level: 2 }]));
    const page = open_profile(name, routes);
    await settle();
    expect(page.$(".profile-page-loading .loader")).not.toBeNull();
    expect(page.$(".profile-banner")).toBeNull();
  });

  it("names are encoded in the paths and the image addresses", async () => {
    const page = open_profile("a b/c", { "GET users/info/a%20b%2Fc": ok({ id: "x", username: "a b/c", level: 1 }), "GET users/friends/status/a%20b%2Fc": ok("none") });
    await settle();
    expect(page.$(".profile-banner").style.backgroundImage).toContain("/media/userbanner/a%20b%2Fc");
    expect(page.$(".profile-avatar").style.backgroundImage).toContain("/media/user/a%20b%2Fc/60");
    expect(page.$(".friend-button").textContent).toBe("Добавить в друзья");
  });

  it("the level row opens the snake page", async () => {
    const page = open_profile("demo");
    await settle();
    await click(page.$(".profile-info-row"));
    expect(page.store.getState().common.common.currentPageLoading).toEqual({ page: "snake" });
  });
});

// Chooses a file in one of the own profile's inputs the way the file dialog does.
async function choose(input, name, type) {
  const file = new File([name], name, { type });
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
}

describe("uploads", () => {
  const status = (page) => page.$(".profile-upload-status-text")?.textContent ?? null;
  const preview = (page) => atob(page.$(".profile-upload-preview").src.split(",")[1]);

  it.each([
    ["the avatar answers last", ["avatar", "banner"]],
    ["the avatar answers first", ["banner", "avatar"]],
  ])("an avatar, then a banner at once, %s: the line shows the banner's upload only", async (_, held_order) => {
    const replies = { avatar: held(ok({})), banner: held(ok({})) };
    const page = open_profile("demo", {
      "POST media/a/upload/avatar": replies.avatar.route,
      "POST media/a/upload/banner": replies.banner.route,
    });
    await settle();
    await choose(page.$(".profile-avatar-change-input"), "avatar.gif", "image/gif");
    await choose(page.$(".profile-banner .profile-banner-change-input"), "banner.png", "image/png");
    await replies[held_order[1]].release();
    await settle();
    if (held_order[1] === "avatar") expect(status(page)).toBeNull();
    await replies[held_order[0]].release();
    await settle();
    expect(status(page)).toBe("Баннер будет обновлен в скором времени");
    expect(preview(page)).toBe("banner.png");
  });

  it("choosing no file leaves the last upload's line as it was", async () => {
    const page = open_profile("demo", { "POST media/a/upload/banner": ok({}) });
    await settle();
    await choose(page.$(".profile-banner .profile-banner-change-input"), "banner.png", "image/png");
    await settle();
    await act(async () => {
      const input = page.$(".profile-avatar-change-input");
      Object.defineProperty(input, "files", { value: [], configurable: true });
      input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(status(page)).toBe("Баннер будет обновлен в скором времени");
  });
});

describe("replies that do not fit", () => {
  it.each([
    ["a name that is no text", { id: "k-1", username: ["kenji"], level: 5 }],
    ["a level that is an object", { id: "k-1", username: "kenji", level: { value: 5 } }],
    ["no object", "kenji"],
  ])("a server record with %s is not shown; the cached one stays", async (_, record) => {
    h.files.set("users.json", JSON.stringify([{ id: "k-1", username: "kenji", level: 4 }]));
    const page = open_profile("kenji", {
      "GET users/info/kenji": ok(record),
      "GET users/friends/status/kenji": ok("friend"),
    });
    await settle();
    expect(info(page)[0]).toEqual(["Уровень", "4"]);
    expect(h.file("users.json")).toEqual([{ id: "k-1", username: "kenji", level: 4 }]);
  });

  it("a cached record that does not fit shows only the spinner", async () => {
    h.files.set("users.json", JSON.stringify([{ id: "k-1", username: "kenji", level: [4] }]));
    const page = open_profile("kenji", { "GET users/info/kenji": held(ok({})).route });
    await settle();
    expect(page.$(".profile-page-loading .loader")).not.toBeNull();
  });

  it("counts and presence entries that do not fit show nothing", async () => {
    const page = open_profile("demo", {
      "GET users/friends/count/demo": ok({ friends: { n: 11 }, requests: 6 }),
      "GET events/presense?users=demo": ok([
        { username: "demo", updated_at: Date.now() / 1000, anime_title: "Ван-Пис", episode: { n: 7 }, translation: "AniDUB" },
      ]),
    });
    await settle();
    expect(info(page)).toEqual([["Уровень", "12"], ["Друзей", ""], ["Подписчиков", "6"]]);
    expect(page.$(".profile-presence").textContent).toBe("");
  });
});
