import { useEffect } from "react";
import { use_latest_request } from "../util/latest_request.js";
import { setCurrentQualities, setCurrentQuality, setPlayerMessage } from "../store/common_slice.js";
import { announce_watching } from "./discord_activity.js";
import { LOADING_MESSAGE, NOT_FOUND_MESSAGE } from "./messages.js";
import { seek_to, stop_playback } from "./playback.js";
import { by_quality_desc, fetch_video_sources, load_cached_sources } from "../sources/sources.js";
import { pick_source } from "./choice.js";

// Sources of the episode and translation. A list that arrives after either has changed again
// is dropped: the newer request decides. Without a connection-information address the cached
// list stands in for a failed request.
export function use_episode_sources({ anime, episode, translation, episodesInfo, dispatch, ops, set_menu, live }) {
  const sources_request = use_latest_request();
  useEffect(() => {
    // Every change makes the list still on its way stale, also one that asks for nothing new.
    const current = sources_request.start();
    if (!anime || !episode || !translation || episodesInfo.length === 0) return;
    dispatch(setPlayerMessage(LOADING_MESSAGE));
    seek_to(ops, 0);

    const apply_source_list = (list) => {
      if (!current()) return;
      const sources = Array.isArray(list) ? list : [];
      if (sources.length > 0) set_menu("");
      dispatch(setCurrentQualities([...sources].sort(by_quality_desc)));
      const chosen = pick_source(sources);
      dispatch(setCurrentQuality(chosen));
      if (!chosen) {
        stop_playback(ops);
        dispatch(setPlayerMessage(NOT_FOUND_MESSAGE));
      }
      announce_watching(anime, episode, translation);
    };

    fetch_video_sources(anime.id, episode.number, translation.title, "")
      .then(apply_source_list)
      .catch((error) => {
        console.log("Ошибка загрузки источников:", error?.message ?? error);
        if (!current() || live.current.internetInfo?.ip) return;
        load_cached_sources(anime.id, episode.number, translation.title)
          .then(apply_source_list)
          .catch(() => {});
      });
  }, [anime, episode, translation, episodesInfo, dispatch, ops, set_menu, live, sources_request]);
}
