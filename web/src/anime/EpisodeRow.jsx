import React, { useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";
import { DownloadDialog } from "../offline/DownloadDialog.jsx";
import { EpisodeDownloadButton } from "../offline/EpisodeDownloadButton.jsx";
import { selectCurrentAnime, setPage, setPageProps } from "../store/common_slice.js";

export function EpisodeRow({ episode, index, setOpenEpisodeMenu, setMenuPosition }) {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  // The row's download dialog is opened and closed by the download button.
  const [dwDiagOpen, setDwDiagOpen] = useState(false);
  const translations = Array.isArray(episode?.translations) ? episode.translations.length : 0;

  const play = () => {
    const id = Number(anime?.id) || 0;
    dispatch(setPageProps({ id, watch_save: { animeId: anime?.id, episode: episode?.number, time: 0 } }));
    dispatch(setPage({ page: "player" }));
  };

  const toggle_menu = (event) => {
    event.stopPropagation();
    const box = event.currentTarget.getBoundingClientRect();
    setMenuPosition({ left: box.left, top: box.top });
    setOpenEpisodeMenu((open) => !open);
  };

  return (
    <div className="immersive-list-anime-page-episodes-episode" {...pressable(play)}>
      <DownloadDialog dwDiagOpen={dwDiagOpen} setDwDiagOpen={setDwDiagOpen} episode={episode} />
      <div className="ilap-episode-left">
        <div className="immersive-list-anime-page-episodes-episode-index">{index + 1}</div>
        <div className="ilap-episode-texts">
          <div className="immersive-list-anime-page-episodes-episode-title">{`${episode?.number} эпизод`}</div>
          <div className="immersive-list-anime-page-episodes-episode-desc">{`${translations} озвучек`}</div>
        </div>
      </div>
      <div className="ilap-episode-right">
        <EpisodeDownloadButton episode={episode} setDwDiagOpen={setDwDiagOpen} />
        <button type="button" className="ilap-episode-button" aria-label="Ещё" onClick={toggle_menu}>
          <Icon name="more_horiz" />
        </button>
      </div>
    </div>
  );
}
