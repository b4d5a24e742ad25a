import React, { useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_animes_by_ids, fetch_save_history } from "../api/endpoints.js";
import { css_image } from "../catalogue/css_image.js";
import { format_clock } from "../catalogue/formatting.js";
import { pressable } from "../components/pressable.js";
import { setCurrentAnime, setPage, setPageProps } from "../store/common_slice.js";
import { owner_of_request } from "../storage/user_owned_cache.js";
import { load_cached_history, save_cached_history } from "./library_cache.js";
import { TabHeading } from "./TabHeading.jsx";
import { use_cached_then_fresh } from "./use_cached_then_fresh.js";

// The watched share of an episode, 0 to 100.
export function progress_percent(time, duration) {
  if (!(duration > 0) || !(time > 0)) return 0;
  return Math.min(100, (time / duration) * 100);
}

function HistoryEntry({ save, anime, onOpen }) {
  return (
    <div className="history_el" {...pressable(onOpen)}>
      <div className="history_el_b" style={{ width: `${progress_percent(save.time, save.duration)}%` }} />
      <div className="history_el_poster" style={{ backgroundImage: css_image(anime?.poster) }} />
      <div className="history_el_info">
        <div className="history_el_anime_title">{anime?.titles?.russian ?? ""}</div>
        <div className="history_el_anime_desc">{`${save.episode?.number} эпизод, ${save.translation ?? ""}`}</div>
      </div>
      <div className="history_el_times">
        <span className="history_times_time">{format_clock(save.time)}</span>
        <span className="history_times_sep">/</span>
        <span className="history_times_time">{format_clock(save.duration)}</span>
      </div>
    </div>
  );
}

export function HistoryTab() {
  const dispatch = useDispatch();
  const [history, setHistory] = useState([]);
  const [animes, setAnimes] = useState([]);
  const loading = use_cached_then_fresh(
    load_cached_history,
    (cached) => {
      setHistory(cached.history);
      setAnimes(cached.animes);
    },
    async (show) => {
      const owner = owner_of_request();
      const saves = (await fetch_save_history()).data;
      const list = Array.isArray(saves) ? saves : [];
      show(() => setHistory(list));
      const reply = (await fetch_animes_by_ids(list.map((save) => save?.anime_id))).data;
      const found = Array.isArray(reply) ? reply : [];
      show(() => setAnimes(found));
      save_cached_history(list, found, owner);
    },
    "Ошибка загрузки истории:",
  );

  const open_player = (save, anime) => {
    dispatch(setCurrentAnime(anime));
    dispatch(
      setPageProps({
        id: save.anime_id,
        watch_save: { animeId: save.episode?.anime_id, episode: save.episode?.number, time: save.time },
      }),
    );
    dispatch(setPage({ page: "player" }));
  };

  return (
    <>
      <TabHeading text="История просмотра" loading={loading} />
      <div className="index-block-content history-block-content">
        {history.filter((save) => save && typeof save === "object").map((save) => {
          const anime = animes.find((item) => item?.id === save?.anime_id);
          return (
            <HistoryEntry
              key={`history_el_${save?.ID}`}
              save={save}
              anime={anime}
              onOpen={() => open_player(save, anime)}
            />
          );
        })}
      </div>
    </>
  );
}
