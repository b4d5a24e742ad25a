import React, { useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_animes_by_ids, fetch_recent_saves } from "../api/endpoints.js";
import { AnimeCard } from "../components/AnimeCard.jsx";
import { owner_of_request } from "../storage/user_owned_cache.js";
import { load_cached_recent, save_cached_recent } from "./library_cache.js";
import { TabHeading } from "./TabHeading.jsx";
import { use_cached_then_fresh } from "./use_cached_then_fresh.js";

const RECENT_LIMIT = 15;

export function RecentlyWatchedTab() {
  const dispatch = useDispatch();
  const [animes, setAnimes] = useState([]);
  const loading = use_cached_then_fresh(
    load_cached_recent,
    setAnimes,
    async (show) => {
      const owner = owner_of_request();
      const ids = (await fetch_recent_saves()).data;
      const list = Array.isArray(ids) ? ids.slice(0, RECENT_LIMIT) : [];
      const reply = (await fetch_animes_by_ids(list)).data;
      const found = Array.isArray(reply) ? reply : [];
      show(() => setAnimes(found));
      save_cached_recent(found, owner);
    },
    "Ошибка загрузки недавних:",
  );

  return (
    <>
      <TabHeading text="Недавно смотрели" loading={loading} />
      <div className="index-block-content">
        {animes.map((anime, position) => (
          <AnimeCard key={`${anime?.id}_${position}`} anime={anime} dispatch={dispatch} />
        ))}
      </div>
    </>
  );
}
