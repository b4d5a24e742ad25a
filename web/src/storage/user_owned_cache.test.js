// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clear_cookies, remove_fake_bridge } from "../test_support/fake_bridge.js";
import { install_fake_native } from "../test_support/fake_native.js";
import { cached_user_for_session, owned_by } from "./ownership_rules.js";
import { confirm_session_user, owner_key, SESSION_USER_KEY } from "./stored_keys.js";
import { clear_tokens, store_signed_in_tokens } from "./tokens.js";
import {
  load_owned_json,
  owner_of_request,
  read_owned_setting,
  save_owned_json,
  set_owned_setting,
} from "./user_owned_cache.js";

const DEMO = "6f1c0d7e-demo";
const TESTER = "0b9e2a44-tester";
const FILE = "my_folders.json";
const DEMO_FOLDERS = [{ title: "Любимое" }, { title: "На вечер" }];

let native;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  localStorage.clear();
  clear_cookies();
  native = install_fake_native();
});
afterEach(() => {
  remove_fake_bridge();
  vi.restoreAllMocks();
});

// A sign-in as the server then confirms it (the user loading's order).
function sign_in_as(id) {
  store_signed_in_tokens(`acc-${id}`, `ref-${id}`);
  confirm_session_user(id);
}

// local storage that refuses writes of the named keys, as a full storage does.
function refuse_writes_of(...keys) {
  const original = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (key, value) {
    if (keys.includes(key)) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    return original.call(this, key, value);
  });
}

describe("owned_by: a per-user cache is shown only to the user its owner record names", () => {
  it.each([
    ["the owner", DEMO, DEMO, true],
    ["another user", DEMO, TESTER, false],
    ["no record (an older version's file)", null, DEMO, false],
    ["the record of nobody (a write under way or failed)", "", DEMO, false],
    ["nobody signed in", DEMO, null, false],
    ["nobody signed in, nobody's record", "", null, false],
    ["nobody signed in, no record", null, null, false],
    ["an id that differs in case", DEMO.toUpperCase(), DEMO, false],
  ])("%s", (_, owner, user, shown) => {
    expect(owned_by(owner, user)).toBe(shown);
  });
});

describe("cached_user_for_session: the cached user stands for the tokens only when confirmed for them", () => {
  const demo = { id: DEMO, username: "demo", level: 12 };
  it.each([
    ["confirmed for this user", DEMO, demo, demo],
    ["confirmed for another user (a sign-in, then a restart before the answer)", TESTER, demo, null],
    ["signed in, the server not asked yet", "", demo, null],
    ["no record: an older version's device keeps its user", null, demo, demo],
    ["no cached user", DEMO, null, null],
    ["a cached record without an id", null, { username: "demo" }, null],
    ["a cached list in place of a record", DEMO, [demo], null],
  ])("%s", (_, record, cached, expected) => {
    expect(cached_user_for_session(record, cached)).toEqual(expected);
  });
});

describe("per-user cache files", () => {
  it("demo's lists are demo's again after a sign-out, never the next user's", async () => {
    sign_in_as(DEMO);
    expect(await save_owned_json(FILE, DEMO_FOLDERS, owner_of_request())).toBe(true);
    expect(await load_owned_json(FILE)).toEqual(DEMO_FOLDERS);

    clear_tokens();
    expect(await load_owned_json(FILE)).toBeUndefined();
    // tester signs in: nothing while the server is asked, nothing once it has named tester.
    store_signed_in_tokens("acc-t", "ref-t");
    expect(await load_owned_json(FILE)).toBeUndefined();
    confirm_session_user(TESTER);
    expect(await load_owned_json(FILE)).toBeUndefined();

    // The same user signing in again finds their cache.
    clear_tokens();
    sign_in_as(DEMO);
    expect(await load_owned_json(FILE)).toEqual(DEMO_FOLDERS);
    // The file itself keeps its format.
    expect(native.read(FILE)).toEqual(DEMO_FOLDERS);
  });

  it("a sign-in link for another user over the one shown hides demo's lists at once", async () => {
    sign_in_as(DEMO);
    await save_owned_json(FILE, DEMO_FOLDERS, owner_of_request());
    store_signed_in_tokens("acc-t", "ref-t");
    expect(await load_owned_json(FILE)).toBeUndefined();
  });

  it("a file from a version without owner records is shown to nobody until the user's own list replaces it", async () => {
    native.write(FILE, DEMO_FOLDERS);
    sign_in_as(TESTER);
    expect(await load_owned_json(FILE)).toBeUndefined();
    await save_owned_json(FILE, [{ title: "Моё" }], owner_of_request());
    expect(await load_owned_json(FILE)).toEqual([{ title: "Моё" }]);
  });

  it("a reply to a request of demo's session is not filed under the next user", async () => {
    sign_in_as(DEMO);
    const demo_request = owner_of_request();
    clear_tokens();
    sign_in_as(TESTER);
    expect(await save_owned_json(FILE, DEMO_FOLDERS, demo_request)).toBe(false);
    expect(native.read(FILE)).toBeUndefined();
    expect(localStorage.getItem(owner_key(FILE))).toBeNull();
  });

  it("a request sent before the server named the user saves nothing", async () => {
    store_signed_in_tokens("acc-t", "ref-t");
    expect(await save_owned_json(FILE, DEMO_FOLDERS, owner_of_request())).toBe(false);
    expect(native.read(FILE)).toBeUndefined();
  });

  it("an owner record that cannot be cleared leaves the file as it was", async () => {
    sign_in_as(DEMO);
    await save_owned_json(FILE, DEMO_FOLDERS, owner_of_request());
    clear_tokens();
    sign_in_as(TESTER);
    refuse_writes_of(owner_key(FILE));
    expect(await save_owned_json(FILE, [{ title: "tester" }], owner_of_request())).toBe(false);
    expect(native.read(FILE)).toEqual(DEMO_FOLDERS);
    expect(await load_owned_json(FILE)).toBeUndefined();
  });

  it("a file written for tester whose owner record then fails is nobody's, not demo's", async () => {
    sign_in_as(DEMO);
    await save_owned_json(FILE, DEMO_FOLDERS, owner_of_request());
    clear_tokens();
    sign_in_as(TESTER);
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (key, value) {
      if (key === owner_key(FILE) && value === TESTER) throw new DOMException("full", "QuotaExceededError");
      return original.call(this, key, value);
    });
    expect(await save_owned_json(FILE, [{ title: "tester" }], owner_of_request())).toBe(false);
    expect(await load_owned_json(FILE)).toBeUndefined();
    clear_tokens();
    sign_in_as(DEMO);
    expect(await load_owned_json(FILE)).toBeUndefined();
  });

  it("a failed write of the file leaves it nobody's, even for its writer", async () => {
    sign_in_as(DEMO);
    await save_owned_json(FILE, DEMO_FOLDERS, owner_of_request());
    native.fail_write(FILE, "No space left on device (os error 28)");
    expect(await save_owned_json(FILE, [{ title: "новая" }], owner_of_request())).toBe(false);
    expect(await load_owned_json(FILE)).toBeUndefined();
  });

  it("a sign-in whose session cannot be recorded is refused", () => {
    sign_in_as(DEMO);
    refuse_writes_of(SESSION_USER_KEY);
    expect(() => store_signed_in_tokens("acc-t", "ref-t")).toThrow();
    expect(localStorage.getItem(SESSION_USER_KEY)).toBe(DEMO);
    expect(localStorage.getItem("accessauth_token")).toMatch(/^acc-6f1c0d7e-demo:/);
  });
});

describe("per-user local-storage entries", () => {
  it("are the signed-in user's only", () => {
    sign_in_as(DEMO);
    expect(set_owned_setting("search_recent", "[1]")).toBe(true);
    expect(read_owned_setting("search_recent")).toBe("[1]");
    clear_tokens();
    sign_in_as(TESTER);
    expect(read_owned_setting("search_recent")).toBeNull();
    clear_tokens();
    expect(set_owned_setting("search_recent", "[2]")).toBe(false);
    sign_in_as(DEMO);
    expect(read_owned_setting("search_recent")).toBe("[1]");
  });

  it("an entry whose owner record cannot be written is nobody's", () => {
    sign_in_as(DEMO);
    set_owned_setting("search_recent", "[1]");
    clear_tokens();
    sign_in_as(TESTER);
    const original = Storage.prototype.setItem;
    const full = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (key, value) {
      if (key === owner_key("search_recent") && value === TESTER) throw new DOMException("full", "QuotaExceededError");
      return original.call(this, key, value);
    });
    expect(set_owned_setting("search_recent", "[2]")).toBe(false);
    full.mockRestore();
    clear_tokens();
    sign_in_as(DEMO);
    expect(read_owned_setting("search_recent")).toBeNull();
  });
});
