// @vitest-environment jsdom
// Failures answer 404: a 5xx reply starts the API client's fail-over, which waits on timers.
import React from "react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { click, create_harness, held, ok, settle, type_into } from "../test_support/page_harness.jsx";
import { FriendButton } from "./FriendButton.jsx";
import { FriendsPage } from "./FriendsPage.jsx";

const h = create_harness();
const advance = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
const user = (i) => ({ id: `id-${i}`, username: `user${i}`, level: i });
const friends_page = (page, total = 11) => {
  const content = [];
  for (let i = page * 5; i < Math.min(total, page * 5 + 5); i += 1) {
    content.push({ target: user(i), createdDate: "2025-03-07T10:00:00Z" });
  }
  return ok({ content, count: total });
};
const presence_for = (page) =>
  `GET events/presense?users=${Array.from({ length: page === 2 ? 1 : 5 }, (_, i) => `user${page * 5 + i}`).join(",")}`;

function routes(extra = {}) {
  return {
    "GET users/friends/my?size=5&page=0": friends_page(0),
    "GET users/friends/my?size=5&page=1": friends_page(1),
    "GET users/friends/my?size=5&page=2": friends_page(2),
    [presence_for(0)]: ok([{ username: "user1", updated_at: Date.now() / 1000 - 5, anime_title: "Фрирен", episode: 3, translation: "AniDUB", time: 65 }]),
    [presence_for(1)]: ok([]),
    [presence_for(2)]: ok([]),
    "GET users/friends/count/demo": ok({ friends: 11, requests: 6 }),
    "GET users/friends/requests/received?size=5&page=0": ok([{ id: 1, sender: user(20) }, { id: 2, sender: user(21) }]),
    ...extra,
  };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  h.start();
});
afterEach(() => {
  h.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const names = (page, scope) => page.texts(`${scope} .friends-block-element-main-info-name`);
const friends_block = ".friends-block:first-child";
const requests_block = ".friends-block:last-child";

describe("friends list", () => {
  it("shows pages of 5 with presence lines or the friendship date; the shown page is not reloaded", async () => {
    h.set_routes(routes());
    const page = h.mount(<FriendsPage />);
    await settle();
    expect(page.$(`${friends_block} .friends-title-count`).textContent).toBe("(11)");
    expect(names(page, friends_block)).toEqual(["user0", "user1", "user2", "user3", "user4"]);
    expect(page.texts(`${friends_block} .friends-block-element-main-info-plays`)).toEqual([
      "смотрит Фрирен, 3 серия, AniDUB, 01:05",
    ]);
    expect(page.texts(`${friends_block} .friends-block-element-main-info-since`)[0]).toBe("в друзьях с 07.03.25");
    expect(page.texts(`${friends_block} .pages-list-page`)).toEqual(["1", "2", "3"]);
    expect(h.file("users.json").map((u) => u.username)).toContain("user4");

    await click(page.$$(`${friends_block} .pages-list-page`)[2]);
    await settle();
    expect(names(page, friends_block)).toEqual(["user10"]);
    const sent = h.sent().length;
    await click(page.$$(`${friends_block} .pages-list-page`)[2]);
    await settle();
    expect(h.sent().length).toBe(sent);
  });

  it("a failed page keeps the previous one and can be asked for again", async () => {
    let fail = true;
    h.set_routes(routes({ "GET users/friends/my?size=5&page=1": () => (fail ? { status: 404, data: {} } : friends_page(1)) }));
    const page = h.mount(<FriendsPage />);
    await settle();
    await click(page.$$(`${friends_block} .pages-list-page`)[1]);
    await settle();
    expect(names(page, friends_block)[0]).toBe("user0");
    fail = false;
    await click(page.$$(`${friends_block} .pages-list-page`)[1]);
    await settle();
    expect(names(page, friends_block)[0]).toBe("user5");
  });

  it("a row opens the friend's profile", async () => {
    h.set_routes(routes());
    const page = h.mount(<FriendsPage />);
    await settle();
    await click(page.$(`${friends_block} .friends-block-element`));
    const state = page.store.getState().common.common;
    expect(state.pageProps).toEqual({ username: "user0" });
    expect(state.currentPageLoading).toEqual({ page: "profile" });
  });
});

describe("late replies", () => {
  const spinner = (page) => page.$(`${friends_block} > .loader`);

  it.each([
    ["the newer pick answers first", ["page 3", "page 2"]],
    ["the older pick answers first", ["page 2", "page 3"]],
  ])("two quick picks of pages, %s: the last pick shows, busy until it arrives", async (_, order) => {
    const replies = { "page 2": held(friends_page(1)), "page 3": held(friends_page(2)) };
    h.set_routes(routes({
      "GET users/friends/my?size=5&page=1": replies["page 2"].route,
      "GET users/friends/my?size=5&page=2": replies["page 3"].route,
    }));
    const page = h.mount(<FriendsPage />);
    await settle();
    await click(page.$$(`${friends_block} .pages-list-page`)[1]);
    await click(page.$$(`${friends_block} .pages-list-page`)[2]);
    await replies[order[0]].release();
    await settle();
    if (order[0] === "page 2") {
      expect(spinner(page)).not.toBeNull();
      expect(names(page, friends_block)).toEqual([]);
    }
    await replies[order[1]].release();
    await settle();
    expect(spinner(page)).toBeNull();
    expect(names(page, friends_block)).toEqual(["user10"]);
    expect(page.$(`${friends_block} .pages-list-page.active`).textContent).toBe("3");
  });

  it("picking the page shown while another loads keeps the shown page and ends the busy mark", async () => {
    const second = held(friends_page(1));
    h.set_routes(routes({ "GET users/friends/my?size=5&page=1": second.route }));
    const page = h.mount(<FriendsPage />);
    await settle();
    await click(page.$$(`${friends_block} .pages-list-page`)[1]);
    expect(spinner(page)).not.toBeNull();
    await click(page.$$(`${friends_block} .pages-list-page`)[0]);
    expect(spinner(page)).toBeNull();
    await second.release();
    await settle();
    expect(names(page, friends_block)[0]).toBe("user0");
    expect(page.$(`${friends_block} .pages-list-page.active`).textContent).toBe("1");
  });

  it("a presence reply for an earlier page does not replace the shown page's", async () => {
    const first = held(ok([{ username: "user1", updated_at: Date.now() / 1000, anime_title: "Фрирен", episode: 3, translation: "AniDUB", time: 65 }]));
    h.set_routes(routes({
      [presence_for(0)]: first.route,
      [presence_for(1)]: ok([{ username: "user5", updated_at: Date.now() / 1000, anime_title: "Мононокэ", episode: 1, translation: "AniDUB", time: 5 }]),
    }));
    const page = h.mount(<FriendsPage />);
    await settle();
    await click(page.$$(`${friends_block} .pages-list-page`)[1]);
    await settle();
    const watching = () => page.texts(`${friends_block} .friends-block-element-main-info-plays`);
    expect(watching()).toEqual(["смотрит Мононокэ, 1 серия, AniDUB, 00:05"]);
    await first.release();
    await settle();
    expect(watching()).toEqual(["смотрит Мононокэ, 1 серия, AniDUB, 00:05"]);
  });

  it("of the request counts asked on repeated user changes, the one asked last shows", async () => {
    const counts = [held(ok({ friends: 11, requests: 6 })), held(ok({ friends: 11, requests: 12 }))];
    let asked = 0;
    h.set_routes(routes({ "GET users/friends/count/demo": () => counts[Math.min(asked++, 1)].route() }));
    const page = h.mount(<FriendsPage />);
    await settle();
    act(() => page.store.dispatch({ type: "common/setUserInfo", payload: { id: "u-1", username: "demo", level: 4 } }));
    await settle();
    expect(asked).toBe(2);
    await counts[1].release();
    await settle();
    await counts[0].release();
    await settle();
    expect(page.$(`${requests_block} .friends-title-count`).textContent).toBe("(12)");
    expect(page.texts(`${requests_block} .pages-list-page`)).toEqual(["1", "2", "3"]);
  });
});

describe("replies that do not fit", () => {
  beforeEach(() => vi.spyOn(console, "log").mockImplementation(() => {}));

  it("unfit entries are dropped, the rest shows; nothing throws", async () => {
    h.set_routes(routes({
      "GET users/friends/my?size=5&page=0": ok({
        content: [
          { target: { id: "a", username: { first: "x" } }, createdDate: "2025-03-07T10:00:00Z" },
          { target: user(1), createdDate: "2025-03-07T10:00:00Z" },
          null,
          { target: { id: "b", username: "lvl", level: { n: 1 } } },
          { target: user(2), createdDate: "2025-03-07T10:00:00Z" },
        ],
        count: 5,
      }),
      [`GET events/presense?users=user1,user2`]: ok([
        { username: "user1", updated_at: Date.now() / 1000, anime_title: { ru: "x" }, episode: 3, translation: "AniDUB" },
        { username: "user2", updated_at: Date.now() / 1000, anime_title: "Фрирен", episode: 2, translation: "AniDUB", time: 7 },
      ]),
      "GET users/friends/count/demo": ok({ friends: 11, requests: { n: 6 } }),
      "GET users/friends/requests/received?size=5&page=0": ok([{ id: 1 }, { id: 2, sender: user(21) }, { id: {}, sender: user(22) }]),
    }));
    const page = h.mount(<FriendsPage />);
    await settle();
    expect(names(page, friends_block)).toEqual(["user1", "user2"]);
    expect(page.texts(`${friends_block} .friends-block-element-main-info-plays`)).toEqual(["смотрит Фрирен, 2 серия, AniDUB, 00:07"]);
    expect(names(page, requests_block)).toEqual(["user21"]);
    expect(page.$(`${requests_block} .friends-title-count`).textContent).toBe("(0)");
    expect(console.log.mock.calls.some((call) => String(call[0]).includes("не по форме"))).toBe(true);
  });

  it.each([
    ["content that is no list", { content: { 0: user(5) }, count: 6 }],
    ["a count that is no number", { content: [{ target: user(5) }], count: "6" }],
    ["no object", "<html>"],
  ])("a friends page with %s fails like a failed page: the previous one stays", async (_, reply) => {
    h.set_routes(routes({ "GET users/friends/my?size=5&page=1": ok(reply) }));
    const page = h.mount(<FriendsPage />);
    await settle();
    await click(page.$$(`${friends_block} .pages-list-page`)[1]);
    await settle();
    expect(page.$(`${friends_block} > .loader`)).toBeNull();
    expect(names(page, friends_block)[0]).toBe("user0");
  });

  it("search results without a fitting name are dropped", async () => {
    h.set_routes(routes({ "GET app2/users/search/k": ok({ content: [{ id: 1, username: ["k"] }, user(3), "k"] }) }));
    const page = h.mount(<FriendsPage />);
    await settle();
    await type_into(page.$(".search_input"), "k");
    await advance(1500);
    await settle();
    expect(names(page, ".friends-search-results")).toEqual(["user3"]);
    expect(h.file("users.json").filter((u) => typeof u?.username !== "string")).toEqual([]);
  });
});

describe("friend requests", () => {
  it.each([
    ["success", { status: 200, data: {} }, "Заявка принята"],
    ["failure", { status: 404, data: {} }, "Ошибка"],
  ])("accepting (%s) never opens the profile and acts once", async (_, reply, label) => {
    let accepts = 0;
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes(routes({ "PUT users/friends/requests/user20": () => ((accepts += 1), held.then(() => reply)) }));
    const page = h.mount(<FriendsPage />);
    await settle();
    expect(page.$(`${requests_block} .friends-title-count`).textContent).toBe("(6)");
    expect(page.texts(`${requests_block} .pages-list-page`)).toEqual(["1", "2"]);
    expect(page.texts(`${requests_block} .friends-level-tag`)).toEqual(["20 уровень", "21 уровень"]);
    await click(page.$(`${requests_block} .friend-requests-accept`));
    expect(page.$(`${requests_block} .friend-requests-buttons .loader`)).not.toBeNull();
    await click(page.$(`${requests_block} .friend-requests-buttons .loader`));
    release();
    await settle();
    expect(page.$(`${requests_block} .friend-requests-accept`).textContent).toBe(label);
    await click(page.$(`${requests_block} .friend-requests-accept`));
    await settle();
    expect(accepts).toBe(1);
    expect(page.store.getState().common.common.currentPageLoading).not.toEqual({ page: "profile" });
    expect(names(page, requests_block)).toEqual(["user20", "user21"]);
  });
});

describe("user search", () => {
  const searches = () => h.sent().filter((s) => s.startsWith("GET app2/users/search/"));

  it("searches once, 1.5 s after the last keystroke; every keystroke empties the results at once", async () => {
    h.set_routes(routes({
      "GET app2/users/search/a": ok({ content: [user(1)] }),
      "GET app2/users/search/ab": ok({ content: [user(7), { id: "x", username: "a b/c", level: 2 }] }),
    }));
    const page = h.mount(<FriendsPage />);
    await settle();
    const input = page.$(".search_input");
    await type_into(input, "a");
    expect(page.$(".search_loader")).not.toBeNull();
    await advance(1500);
    await settle();
    expect(names(page, ".friends-search-results")).toEqual(["user1"]);
    await type_into(input, "ab");
    expect(names(page, ".friends-search-results")).toEqual([]);
    expect(page.$(".search_loader")).not.toBeNull();
    expect(page.$(".search-page-block-title").textContent).toBe('Поиск "ab":');
    await advance(1499);
    expect(searches()).toEqual(["GET app2/users/search/a"]);
    await advance(1);
    await settle();
    expect(searches()).toEqual(["GET app2/users/search/a", "GET app2/users/search/ab"]);
    expect(page.$(".search_loader")).toBeNull();
    expect(names(page, ".friends-search-results")).toEqual(["user7", "a b/c"]);
    expect(page.$$(".friends-search-results .friends-block-element-avatar")[1].style.backgroundImage).toContain(
      "/media/user/a%20b%2Fc/60",
    );
    expect(h.file("users.json").map((u) => u.username)).toContain("a b/c");
    await click(page.$$(".friends-search-results .friends-block-element")[1]);
    expect(page.store.getState().common.common.pageProps).toEqual({ username: "a b/c" });
  });

  it("emptying the box shows the lists at once; the search still goes out", async () => {
    h.set_routes(routes({ "GET app2/users/search/": ok({ content: [] }) }));
    const page = h.mount(<FriendsPage />);
    await settle();
    const input = page.$(".search_input");
    await type_into(input, "k");
    expect(page.$(".friends-block-split-page")).toBeNull();
    await type_into(input, "");
    expect(page.$(".friends-block-split-page")).not.toBeNull();
    await advance(1500);
    expect(searches()).toEqual(["GET app2/users/search/"]);
  });

  it("a failed search hides the busy indicator and leaves the list empty", async () => {
    h.set_routes(routes());
    const page = h.mount(<FriendsPage />);
    await type_into(page.$(".search_input"), "zz");
    await advance(1500);
    await settle();
    expect(page.$(".search_loader")).toBeNull();
    expect(page.$$(".friends-search-results .friends-block-element")).toEqual([]);
  });
});

describe("FriendButton", () => {
  const button = (page) => page.$(".friend-button");

  it.each([
    ["none", "PUT users/friends/requests/kenji", ["Добавить в друзья", "Заявка отправлена"]],
    ["received", "PUT users/friends/requests/kenji", ["Предлагает подружиться", "Удалить из друзей"]],
    ["friend", "DELETE users/friends/kenji", ["Удалить из друзей", "Добавить в друзья"]],
  ])("%s: a click sends %s and moves on", async (status, request, labels) => {
    h.set_routes({ "GET users/friends/status/kenji": ok(status), [request]: ok({}) });
    const page = h.mount(<FriendButton user={{ username: "kenji" }} />);
    expect(page.$(".loader")).not.toBeNull();
    await settle();
    expect(button(page).textContent).toBe(labels[0]);
    await click(button(page));
    await settle();
    expect(button(page).textContent).toBe(labels[1]);
    expect(h.sent().filter((s) => s === request)).toHaveLength(1);
  });

  it.each([
    ["sended", "Заявка отправлена"],
    ["weird", ""],
  ])("%s: a click does nothing", async (status, label) => {
    h.set_routes({ "GET users/friends/status/kenji": ok(status) });
    const page = h.mount(<FriendButton user={{ username: "kenji" }} />);
    await settle();
    expect(button(page).textContent).toBe(label);
    await click(button(page));
    await settle();
    expect(h.sent()).toEqual(["GET users/friends/status/kenji"]);
  });

  it("two quick clicks on add send two requests; a failure keeps the status", async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    h.set_routes({ "GET users/friends/status/neko-san": ok("none"), "PUT users/friends/requests/neko-san": () => held.then(() => ok({})) });
    const page = h.mount(<FriendButton user={{ username: "neko-san" }} />);
    await settle();
    await click(button(page));
    await click(button(page));
    expect(page.$(".loader")).toBeNull();
    release();
    await settle();
    expect(h.sent().filter((s) => s.startsWith("PUT"))).toHaveLength(2);
    expect(button(page).textContent).toBe("Заявка отправлена");

    h.set_routes({ "GET users/friends/status/x": ok("friend"), "DELETE users/friends/x": { status: 404, data: {} } });
    const other = h.mount(<FriendButton user={{ username: "x" }} />);
    await settle();
    await click(button(other));
    await settle();
    expect(button(other).textContent).toBe("Удалить из друзей");
  });

  it("a failed status request keeps the spinner", async () => {
    h.set_routes({ "GET users/friends/status/kenji": { status: 404, data: {} } });
    const page = h.mount(<FriendButton user={{ username: "kenji" }} />);
    await settle();
    expect(page.$(".loader")).not.toBeNull();
    expect(button(page)).toBeNull();
  });
});
