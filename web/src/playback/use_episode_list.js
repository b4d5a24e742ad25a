import { useEffect, useState } from "react";
import { fetch_external_episodes } from "../api/endpoints.js";
import { setCurrentEpisode, setCurrentTranslation } from "../store/common_slice.js";
import { choose_start_episode, choose_translation } from "./choice.js";

// The current anime's episode list; when it arrives, the episode to start with (the saved one
// when the page was opened at a save) and its translation go to the store.
export function use_episode_list(anime, dispatch, live) {
  const [episodesInfo, set_episodes_info] = useState([]);
  useEffect(() => {
    if (!anime) return undefined;
    let current = true;
    fetch_external_episodes(anime.id)
      .then(({ data }) => {
        if (!current || !Array.isArray(data) || data.length === 0) return;
        set_episodes_info(data);
        const chosen = choose_start_episode(data, anime, live.current.pageProps?.watch_save);
        dispatch(setCurrentEpisode(chosen));
        dispatch(setCurrentTranslation(choose_translation(chosen)));
      })
      .catch((error) => console.log("Ошибка загрузки серий:", error?.message ?? error));
    return () => {
      current = false;
    };
  }, [anime, dispatch, live]);
  return episodesInfo;
}
