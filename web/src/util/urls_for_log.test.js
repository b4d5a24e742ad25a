import { describe, expect, it } from "vitest";
import { url_field_for_log, url_for_log } from "./urls_for_log.js";

const SIGN_IN_LINK = "velmora://auth?access=a1&refresh=r1";

describe("url_for_log", () => {
  it.each([
    ["a sign-in link", SIGN_IN_LINK, "velmora://auth"],
    ["a segment with a token", "https://cdn.example/hls/1.ts?token=t&e=9", "https://cdn.example/hls/1.ts"],
    ["no query", "https://cdn.example/hls/index.m3u8", "https://cdn.example/hls/index.m3u8"],
    ["an empty query", "https://cdn.example/a?", "https://cdn.example/a"],
    ["a second question mark", "https://a/b?x=1?y=2", "https://a/b"],
    ["a fragment after the query", "https://a/b?x=1#t=5", "https://a/b"],
    ["nothing", "", ""],
    ["no value", undefined, "undefined"],
    ["a number", 42, "42"],
  ])("%s", (_, url, logged) => {
    expect(url_for_log(url)).toBe(logged);
  });
});

describe("url_field_for_log", () => {
  it.each([
    ["a segment with a token", "https://cdn.example/hls/1.ts?token=t", "https://cdn.example/hls/1.ts"],
    ["no query", "https://cdn.example/hls/1.ts", "https://cdn.example/hls/1.ts"],
    ["no URL in the event", undefined, undefined],
    ["a null URL", null, null],
  ])("%s", (_, url, logged) => {
    expect(url_field_for_log(url)).toBe(logged);
  });
});
