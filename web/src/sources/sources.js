import { fetch_outside_sources, fetch_own_sources, report_client_error, segment } from "../api/endpoints.js";
import { api_base_list, site_api_host } from "../config/hosts.js";
import { update_list } from "../storage/file_queue.js";
import { load_list } from "../storage/json_files.js";
import { read_alt_connection, read_working_host } from "../storage/stored_keys.js";
import { quality_label, quality_tags } from "./quality.js";
import { NAMED_SOURCE_DOMAIN, NAMED_SOURCE_NAME, PLACEHOLDER_IPV4 } from "./settings.js";

// The quality labels travel with the sources: the download dialog takes both from here.
export * from "./quality.js";

export const SOURCES_CACHE_FILE = "video_sources.json";
const REPORT_CLASSIFICATION = "v3_get_sources;";

// Background report to the platform; nobody waits for it and its outcome is ignored.
export function report_error(classification, error) {
  try {
    const text = Array.isArray(error) ? error.join("; ") : error;
    report_client_error(classification, text).catch(() => {});
  } catch {
    // a report must never disturb its caller
  }
}

const error_text = (error) => (error?.message ? error.message : String(error));
const has_quality = (sources, qualities) =>
  sources.some((s) => qualities.includes(Number(s.quality)));

// "true" when the last working API base was the resource host, for the automatic choice.
function alt_connection() {
  const chosen = read_alt_connection();
  if (chosen !== "" && chosen !== "auto") return chosen;
  return read_working_host() === api_base_list[1] ? "true" : "false";
}

function require_list(reply) {
  if (!Array.isArray(reply?.data)) throw new Error("the source list is not a list");
  return reply.data.filter((entry) => entry && typeof entry === "object");
}

async function own_sources(anime_id, episode, title, alt) {
  try {
    const reply = await fetch_own_sources(anime_id, episode, title, alt === "true");
    return require_list(reply).map((entry) => ({
      ...entry,
      srcName: "velmora",
      tags: [
        `Загрузил: ${entry.uploader}`,
        quality_label(entry.quality),
        entry.translation ?? "",
        ...quality_tags(entry.quality),
      ],
    }));
  } catch (error) {
    const address =
      `https://${site_api_host}/kodik/additional/${segment(anime_id)}/${segment(episode)}` +
      `?translation=${segment(title)}`;
    report_error(REPORT_CLASSIFICATION, ["velmora", error_text(error), address]);
    return [];
  }
}

async function outside_sources(anime_id, episode, title, source, report_name, client_address) {
  try {
    const rnd = Math.floor(Math.random() * 1000);
    const ip = client_address || PLACEHOLDER_IPV4;
    const reply = await fetch_outside_sources(anime_id, episode, title, source, ip, rnd);
    return require_list(reply).map((entry) => {
      const quality = Number(entry.quality);
      return {
        quality,
        src: entry.src,
        srcName: entry.srcName,
        tags: [quality_label(quality), `Источник: ${entry.srcName}`],
      };
    });
  } catch (error) {
    report_error(REPORT_CLASSIFICATION, [report_name, error_text(error)]);
    return [];
  }
}

// The playable sources of one episode and translation, lowest quality first. The outside
// lookups run only when the platform's own list lacks the usual qualities. A failed request
// only drops its step; the promise is rejected only for a missing title or unreadable storage.
export async function fetch_video_sources(anime_id, episode, title, client_address = "") {
  if (title === undefined || title === null) throw new Error("no translation title");
  const alt = alt_connection();
  const own = await own_sources(anime_id, episode, title, alt);

  let named = [];
  if (String(title).toLowerCase() === NAMED_SOURCE_DOMAIN && !has_quality(own, [720, 1080])) {
    named = await outside_sources(
      anime_id, episode, title, NAMED_SOURCE_DOMAIN, NAMED_SOURCE_NAME, client_address,
    );
  }

  let kodik = [];
  if (!has_quality([...own, ...named], [720, 1080, 576])) {
    kodik = await outside_sources(anime_id, episode, title, "kodik", "kodik", client_address);
  }

  return [...own, ...named, ...kodik].sort((a, b) => Number(a.quality) - Number(b.quality));
}

const same_list_key = (entry, anime_id, episode, title) =>
  entry?.anime_id === anime_id && entry?.episode === episode && entry?.translation === title;

export async function load_cached_sources(anime_id, episode, title) {
  const entry = (await load_list(SOURCES_CACHE_FILE)).find((e) => same_list_key(e, anime_id, episode, title));
  return Array.isArray(entry?.data) ? entry.data : [];
}

// A failed update is logged by the storage module; the list is fetched again next time.
export function save_cached_sources(anime_id, episode, title, data) {
  return update_list(SOURCES_CACHE_FILE, (stored) => ({
    next: [...stored.filter((e) => !same_list_key(e, anime_id, episode, title)), { anime_id, episode, translation: title, data }],
    result: undefined,
  })).catch(() => undefined);
}
