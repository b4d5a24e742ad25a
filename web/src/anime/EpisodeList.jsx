import React, { useEffect, useState } from "react";
import { useSelector } from "react-redux";
import { fetch_episodes } from "../api/endpoints.js";
import { Icon } from "../components/Icon.jsx";
import { Spinner } from "../components/Spinner.jsx";
import { selectCurrentAnime, selectInternetInfo } from "../store/common_slice.js";
import { load_cached_episodes, save_cached_episodes } from "./episodes_cache.js";
import { EpisodeRow } from "./EpisodeRow.jsx";
import { is_blocked_for_user } from "./restriction.js";

// The menu opens above and to the left of the row's "more" button.
const MENU_OFFSET = { left: 180, top: 205 };

export function EpisodeList() {
  const anime = useSelector(selectCurrentAnime);
  const info = useSelector(selectInternetInfo);
  const [episodes, setEpisodes] = useState([]);
  const [loading, setLoading] = useState(false);
  const [menuOpen, setOpenEpisodeMenu] = useState(false);
  const [menuPosition, setMenuPosition] = useState({ left: 0, top: 0 });

  // Every new record of the anime (the cached one, then the server's) loads the list again.
  useEffect(() => {
    const id = anime?.id;
    if (id === undefined || id === null) return undefined;
    let alive = true;
    let replied = false;
    load_cached_episodes(id).then((cached) => {
      if (alive && !replied) setEpisodes(cached);
    });
    setLoading(true);
    fetch_episodes(id)
      .then((reply) => {
        replied = true;
        const list = Array.isArray(reply.data) ? reply.data : [];
        if (alive) setEpisodes(list);
        save_cached_episodes(id, list);
      })
      .catch((error) => console.log("Ошибка загрузки эпизодов:", error?.message ?? error))
      .finally(() => {
        if (alive) setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, [anime]);

  const blocked = is_blocked_for_user(info, anime);
  return (
    <div className="immersive-list-anime-page-episodes">
      {loading && (
        <div className="immersive-list-anime-page-episodes-loader">
          <Spinner size={33} color="#888" />
          <span className="loader_text">Эпизоды еще загружаются...</span>
        </div>
      )}
      {blocked ? (
        <div className="immersive-list-anime-page-episodes-loader">
          <Icon name="error" style={{ marginRight: 5, color: "#888" }} />
          <span className="loader_text">Это аниме заблокировано в вашей стране :(</span>
        </div>
      ) : (
        episodes.map((episode, index) => (
          <EpisodeRow
            key={`anime_page_ep_${episode?.ID}`}
            episode={episode}
            index={index}
            setOpenEpisodeMenu={setOpenEpisodeMenu}
            setMenuPosition={setMenuPosition}
          />
        ))
      )}
      {menuOpen && (
        <div
          className="ilap-episode-context-menu"
          style={{ left: menuPosition.left - MENU_OFFSET.left, top: menuPosition.top - MENU_OFFSET.top }}
        >
          <div className="loader_text">тут покашта нет кнопок :((</div>
          <div className="loader_text">но мы их добавим потом</div>
        </div>
      )}
    </div>
  );
}
