import React, { useEffect, useState } from "react";
import { useSelector } from "react-redux";
import { Icon } from "../components/Icon.jsx";
import { selectCurrentAnime } from "../store/common_slice.js";
import { selectDownloadTasks } from "../store/videos_slice.js";
import { download_title_prefix, task_percentage } from "../downloads/download_title.js";
import { load_downloaded_episodes } from "../downloads/downloaded_episodes.js";
import "./offline.css";

// The download button of an episode row: the progress of a running download of the episode (in
// any translation and quality), a green mark when it is downloaded, else the download icon. A
// click toggles the row's dialog without starting the row's playback.
export function EpisodeDownloadButton({ episode, setDwDiagOpen }) {
  const anime = useSelector(selectCurrentAnime);
  const tasks = useSelector(selectDownloadTasks);
  const [downloaded, setDownloaded] = useState(false);

  const prefix = anime ? download_title_prefix(anime, episode) : null;
  const task = prefix === null ? undefined : tasks.find((t) => String(t.title).includes(prefix));

  const anime_id = anime?.id;
  const number = episode?.number;
  useEffect(() => {
    let alive = true;
    load_downloaded_episodes().then((records) => {
      if (!alive) return;
      setDownloaded(
        anime_id !== undefined && records.some((r) => r?.anime_id === anime_id && r?.episode === number),
      );
    });
    return () => {
      alive = false;
    };
  }, [tasks, anime_id, number]);

  let face;
  if (task) face = <span className="download_button_text">{task_percentage(task)}%</span>;
  else if (downloaded) face = <Icon name="download_done" className="downloaded" />;
  else face = <Icon name="download" />;

  return (
    <button
      type="button"
      className="episode_download_button"
      onClick={(event) => {
        event.stopPropagation();
        setDwDiagOpen?.((open) => !open);
      }}
    >
      {face}
    </button>
  );
}
