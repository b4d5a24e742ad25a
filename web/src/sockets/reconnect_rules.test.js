import { describe, expect, it } from "vitest";
import {
  LIVED_MS,
  create_reconnect_pause,
  next_reconnect_pause,
  reconnects_after,
  upgrade_refused,
} from "./reconnect_rules.js";

const close = (code) => ({ type: "Close", data: { code, reason: "" } });

describe("reconnects_after", () => {
  it.each([
    ["going away", close(1001), true],
    ["an error on the server's side", close(1011), true],
    ["a service restart", close(1012), true],
    ["try again later", close(1013), true],
    ["a normal close", close(1000), false],
    ["a policy violation", close(1008), false],
    ["a protocol error", close(1002), false],
    ["a message too big", close(1009), false],
    ["an application's own code", close(4000), false],
    ["a Close without a code", { type: "Close", data: null }, false],
    ["a Close whose data is not a record", { type: "Close", data: "1012" }, false],
    ["a code as text", close("1012"), false],
    ["a failure report", "IO error: the server stopped answering", true],
    ["an end without a closing handshake", "WebSocket protocol error: the connection was closed without a closing handshake", true],
    ["a report without the word", "Space limit exceeded: a message of more than 16777216 bytes", false],
    ["a text message mentioning error", { type: "Text", data: "error 1012" }, false],
    ["nothing", null, false],
  ])("%s: %s", (_, value, expected) => {
    expect(reconnects_after(value)).toBe(expected);
  });
});

describe("next_reconnect_pause", () => {
  it.each([
    ["doubles for every end in a row that came too soon, up to the cap", [0, 0, 0, 0, 0, 0, 0], [3, 6, 12, 24, 48, 60, 60]],
    ["starts short again after a connection that lived", [0, 0, 0, LIVED_MS, 0], [3, 6, 12, 3, 6]],
    ["a connection just short of living does not reset", [0, 0, LIVED_MS - 1], [3, 6, 12]],
    ["stays at the cap however long it fails", Array(40).fill(0), [3, 6, 12, 24, 48, ...Array(35).fill(60)]],
  ])("%s", (_, lived, seconds) => {
    const pause = create_reconnect_pause();
    expect(lived.map((ms) => next_reconnect_pause(pause, ms) / 1000)).toEqual(seconds);
  });
});

describe("upgrade_refused", () => {
  it.each([
    ["HTTP error: 403 Forbidden", true],
    ["HTTP error: 401 Unauthorized", true],
    ["HTTP error: 403", true],
    ["HTTP error: 400 Bad Request", false],
    ["HTTP error: 4031 Custom", false],
    ["HTTP error: 502 Bad Gateway", false],
    ["IO error: Connection refused", false],
    ["TLS error: the certificate is not trusted (HTTP error: 403)", false],
    [{ status: 403 }, false],
    [null, false],
  ])("%s: %s", (error, expected) => {
    expect(upgrade_refused(error)).toBe(expected);
  });
});
