import React, { useEffect, useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_animes_by_ids, fetch_recent_saves } from "../../api/endpoints.js";
import { AnimeCard } from "../../components/AnimeCard.jsx";
import { load_cached_recent, save_cached_recent } from "./library_cache.js";
import { TabHeading } from "./TabHeading.jsx";

const RECENT_LIMIT = 15;

export function RecentlyWatchedTab() {
  const dispatch = useDispatch();
  const [animes, setAnimes] = useState([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let alive = true;
    let replied = false;
    load_cached_recent().then((cached) => {
      if (alive && !replied) setAnimes(cached);
    });
    (async () => {
      try {
        const ids = (await fetch_recent_saves()).data;
        const list = Array.isArray(ids) ? ids.slice(0, RECENT_LIMIT) : [];
        const reply = (await fetch_animes_by_ids(list)).data;
        const found = Array.isArray(reply) ? reply : [];
        replied = true;
        if (alive) setAnimes(found);
        save_cached_recent(found);
      } catch (error) {
        console.log("Ошибка загрузки недавних:", error?.message ?? error);
      } finally {
        if (alive) setLoading(false);
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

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
