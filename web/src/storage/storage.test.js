import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { remove_fake_bridge } from "../test_support/fake_bridge.js";
import { install_fake_native } from "../test_support/fake_native.js";
import { create_file_queues } from "./file_queue.js";
import { damaged_name, read_json_file, write_json_file } from "./json_files.js";

let native;
let queues;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  native = install_fake_native();
  queues = create_file_queues();
});
afterEach(() => {
  remove_fake_bridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const append = (filename, record) =>
  queues.update_list(filename, (list) => ({ next: [...list, record], result: list.length }));
const names_written = () => native.bridge.calls.filter((c) => c.command === "write_json").map((c) => c.args.filename);
const INTACT = [{ anime_id: 5, episode: 1, title: "Эпизод 1" }, { anime_id: 5, episode: 2, title: "Эпизод 2" }];
const RECORD = { anime_id: 7, episode: 3, title: "Новый" };

describe("read_json_file", () => {
  it.each([
    ["no file", undefined, { found: false }],
    ["JSON", '{"a":[1]}', { found: true, text: '{"a":[1]}', value: { a: [1] } }],
    ["null", "null", { found: true, text: "null", value: null }],
    ["an empty file", "", { found: true, text: "", damaged: true }],
    ["a cut-off list", '[{"server":"a"', { found: true, text: '[{"server":"a"', damaged: true }],
  ])("tells %s apart", async (_, content, expected) => {
    if (content !== undefined) native.cache.set("f.json", content);
    await expect(read_json_file("f.json")).resolves.toEqual(expected);
  });

  it("rejects with the system's text when the file could not be read", async () => {
    native.fail_read("f.json", "Permission denied (os error 13)");
    await expect(read_json_file("f.json")).rejects.toThrow("Permission denied (os error 13)");
  });
});

describe("a list file that was damaged", () => {
  it.each([
    ["frags.json", "not JSON", "{"],
    ["frags.json", "cut off mid-record", '[{"server":"hls/1.ts","local":"/data/fr'],
    ["downloaded_episodes.json", "not a list", '{"a":1}'],
    ["downloaded_episodes.json", "empty", ""],
  ])("%s %s: its text is kept aside under NAME.damaged-<time>, then the list starts empty", async (file, _, text) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-16T14:05:09.250Z"));
    native.cache.set(file, text);
    await expect(append(file, RECORD)).resolves.toBe(0);
    const aside = `${file}.damaged-2026-12-16T14-05-09-250Z`;
    expect(native.cache.get(aside)).toBe(text);
    expect(native.read(file)).toEqual([RECORD]);
    // The copy is written before the original is replaced.
    expect(names_written()).toEqual([aside, file]);
    expect(console.log).toHaveBeenCalledWith("Повреждённый файл отложен:", file, "->", aside);
  });

  it("stays untouched when its text cannot be kept aside", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-16T14:05:09.250Z"));
    native.cache.set("frags.json", "{");
    native.fail_write(damaged_name("frags.json", new Date()), "No space left on device (os error 28)");
    await expect(append("frags.json", RECORD)).rejects.toThrow("No space left on device (os error 28)");
    expect(native.cache.get("frags.json")).toBe("{");
    expect(names_written()).toEqual([damaged_name("frags.json", new Date())]);
  });
});

describe("a list file that could not be read", () => {
  it.each([
    ["frags.json", "Permission denied (os error 13)"],
    ["downloaded_episodes.json", "stream did not contain valid UTF-8"],
    ["downloaded_episodes.json", "The process cannot access the file (os error 32)"],
  ])("%s (%s) is never written over: its records survive and the update fails", async (file, error) => {
    native.write(file, INTACT);
    native.fail_read(file, error);
    await expect(append(file, RECORD)).rejects.toThrow(error);
    expect(names_written()).toEqual([]);
    native.heal();
    // Once it reads again, the update keeps every earlier record.
    await expect(append(file, RECORD)).resolves.toBe(2);
    expect(native.read(file)).toEqual([...INTACT, RECORD]);
  });
});

describe("a failed save", () => {
  it("reaches the caller of the update, and the file keeps its content", async () => {
    native.write("frags.json", INTACT);
    native.fail_write("frags.json", "No space left on device (os error 28)");
    await expect(append("frags.json", RECORD)).rejects.toThrow("No space left on device (os error 28)");
    expect(native.read("frags.json")).toEqual(INTACT);
    expect(console.log).toHaveBeenCalledWith("Ошибка сохранения:", "No space left on device (os error 28)");
  });

  it.each([
    ["the command fails", () => native.fail_write("a.json", "Access is denied. (os error 5)"), "Access is denied. (os error 5)"],
    ["the value cannot be serialised", () => {}, "circular"],
  ])("write_json_file rejects when %s", async (_, arrange, message) => {
    arrange();
    const value = { x: 1 };
    if (message === "circular") value.self = value;
    await expect(write_json_file("a.json", value)).rejects.toThrow(message);
  });
});
