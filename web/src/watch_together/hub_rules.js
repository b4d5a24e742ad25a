import { short_alias_base, site_api_host } from "../config/hosts.js";
import { is_number, is_text } from "../util/shapes.js";

export const OWN_STATE_MS = 1000;
// A follower this many seconds or less away from the owner is left where it is.
export const FOLLOW_TOLERANCE_S = 3;

const INVITE_MARK = "watch_together/";
const HUB_MARK = "?hub=";

// A new hub is named by the moment it was made.
export const new_hub_key = (now_ms = Date.now()) => String(now_ms);

export const hub_socket_url = (hub_key) =>
  `wss://${site_api_host}/ws3/connect?subs=hub_${encodeURIComponent(hub_key)}`;

export const invite_link = (anime_id, hub_key) =>
  `${short_alias_base}/${INVITE_MARK}${anime_id}${HUB_MARK}${encodeURIComponent(hub_key)}`;

// The invite carries the key percent-encoded; a key typed by hand that is not a valid encoding
// is taken as it stands.
function invited_key(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// An invite link's anime id and hub key, taken as typed (no trimming): {id, hub} with hub
// undefined when the link names no hub; null when the text is not an invite at all.
export function parse_invite(text) {
  if (typeof text !== "string") return null;
  const at = text.lastIndexOf(INVITE_MARK);
  if (at < 0) return null;
  const rest = text.slice(at + INVITE_MARK.length);
  const mark = rest.indexOf(HUB_MARK);
  if (mark < 0) return { id: rest, hub: undefined };
  const after = rest.slice(mark + HUB_MARK.length);
  const next = after.indexOf(HUB_MARK);
  return { id: rest.slice(0, mark), hub: invited_key(next < 0 ? after : after.slice(0, next)) };
}

// The owner's entry of a hub state, or null when the owner is not among its users.
export const owner_entry = (hub) =>
  (Array.isArray(hub?.users) ? hub.users : []).find((u) => u?.username === hub?.owner) ?? null;

const REPORT_MEMBERS = ["is_paused", "time", "episode", "anime_id", "translation"];

// The hub repeats an owner's last report in every state it sends, also once the owner has gone
// silent (asleep, its connection dead but not yet dropped). A playing owner's report whose time
// has not moved since the previous state is such a repeat: it was followed when it was new, and
// following it again would seek a follower who plays on back to where the owner fell silent, at
// every state the hub sends. A paused owner's repeat still holds: a follower who seeks away from
// a paused owner is brought back.
function stale_report(hub, previous) {
  const now = owner_entry(hub);
  const before = owner_entry(previous);
  if (!before || before.username !== now.username || now.watch_data.is_paused) return false;
  return REPORT_MEMBERS.every((name) => before.watch_data?.[name] === now.watch_data[name]);
}

// What a follower's player does to match the owner, for the hub state `hub`, the signed-in
// user's name `me`, the player's `time`, `paused`, current `episode` and `translation`, the
// page's `episodes`, and the hub state received before this one (`previous`, null for none).
// Every member of the answer is optional: `seek` (seconds), `play` (true to play, false to
// pause), `episode` and `translation` to make current.
export function follow_owner_steps(hub, me, { time, paused, episode, translation, episodes }, previous = null) {
  if (!hub || hub.owner === me) return {};
  const owner = owner_entry(hub);
  const wanted = owner?.watch_data;
  if (!wanted?.time || stale_report(hub, previous)) return {};
  const steps = {};
  if (Math.abs(wanted.time - (Number(time) || 0)) > FOLLOW_TOLERANCE_S) steps.seek = wanted.time;
  if (Boolean(wanted.is_paused) !== Boolean(paused)) steps.play = !wanted.is_paused;
  const same_number = (a, b) => a !== undefined && a !== null && Number(a) === Number(b);
  if (!same_number(wanted.episode, episode?.number) || wanted.translation !== translation?.title) {
    const next_episode = (episodes ?? []).find((e) => same_number(e.number, wanted.episode));
    if (next_episode) {
      steps.episode = next_episode;
      const next_translation = (next_episode.translations ?? []).find((t) => t.title === wanted.translation);
      if (next_translation) steps.translation = next_translation;
    }
  }
  return steps;
}

// The members list's line under a member's name: what is known of its episode, translation and
// pause. Episode 0 and an empty title are what the service holds for a member yet to report.
export function member_watch_text(data) {
  const parts = [];
  if (is_number(data?.episode) && data.episode > 0) parts.push(`${data.episode} эп`);
  if (is_text(data?.translation) && data.translation !== "") parts.push(data.translation);
  if (data?.is_paused === true) parts.push("на паузе");
  return parts.join(", ");
}

// The chat list with `message` at its end and no other message of the same ID.
export const add_chat_message = (list, message) => [
  ...list.filter((m) => m.ID !== message?.ID),
  message,
];
