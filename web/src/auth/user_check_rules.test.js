import { describe, expect, it } from "vitest";
import { starts_user_check } from "./user_check_rules.js";

const shown = { signed_in: true, checking: false };

describe("starts_user_check", () => {
  it.each([
    ["a refused upgrade after its renewal", { kind: "events_refused", after_renewal: true }, shown, true],
    ["a refused upgrade before any renewal", { kind: "events_refused", after_renewal: false }, shown, false],
    ["a renewal the server refused", { kind: "renewal", outcome: "refused" }, shown, true],
    ["a renewal without a refresh token", { kind: "renewal", outcome: "no_refresh_token" }, shown, true],
    ["a renewal that worked", { kind: "renewal", outcome: "renewed" }, shown, false],
    ["a renewal that got no answer", { kind: "renewal", outcome: "failed" }, shown, false],
    ["a resume or a network change", { kind: "desktop" }, shown, true],
    ["another request's 403", { kind: "request_refused", status: 403 }, shown, false],
    ["something unknown", { kind: "other" }, shown, false],
    ["nothing", undefined, shown, false],
    ["a resume while no user is shown", { kind: "desktop" }, { signed_in: false, checking: false }, false],
    ["a refused renewal on the sign-in page", { kind: "renewal", outcome: "refused" }, { signed_in: false, checking: false }, false],
    ["a resume while a check is under way", { kind: "desktop" }, { signed_in: true, checking: true }, false],
    ["a refusal after renewal while a check is under way", { kind: "events_refused", after_renewal: true }, { signed_in: true, checking: true }, false],
  ])("%s: %s", (_, cause, state, expected) => {
    expect(starts_user_check(cause, state)).toBe(expected);
  });
});
