import React, { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { useDispatch, useSelector } from "react-redux";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";
import { cancelTask, selectDownloadTasks } from "../store/videos_slice.js";
import { task_percentage } from "../downloads/download_title.js";
import { load_downloaded_episodes, remove_downloaded_episode } from "../downloads/downloaded_episodes.js";
import { failed_downloads } from "./failed_downloads.js";
import { partial_groups } from "./fragment_groups.js";
import { load_fragment_records, remove_fragment_records } from "../downloads/fragment_records.js";
import { delete_files } from "./native_files.js";
import { open_anime_page } from "./open_anime.js";
import "./offline.css";

export const DOWNLOADS_HINT =
  "💡 Подсказка: Не обязательно ждать полного скачивания серии — вы можете смотреть её сразу. " +
  "То, что уже загружено, воспроизводится с диска, а недостающие фрагменты подгружаются с " +
  "сервера. Но обратите внимание: если вы начнёте просмотр этой серии, то ее загрузка остановится.";

const title_or_placeholder = (title) => (title ? title : "Без названия");

// Deletes records first, then their files; a failed deletion leaves the groups as shown.
async function delete_fragments(records) {
  await remove_fragment_records(records);
  await delete_files(records.map((r) => r.local));
}

function BlockTitle({ children }) {
  return <div className="index-page-block-title search-page-block-title downloads_title">{children}</div>;
}

function EntryButton({ icon, hint, onClick }) {
  return (
    <button
      type="button"
      className="downloads_el_button"
      title={hint}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      <Icon name={icon} />
    </button>
  );
}

export function DownloadsTab() {
  const dispatch = useDispatch();
  const tasks = useSelector(selectDownloadTasks);
  const failed = useSyncExternalStore(failed_downloads.subscribe, failed_downloads.snapshot);
  const [downloaded, setDownloaded] = useState([]);
  const [groups, setGroups] = useState([]);
  const [reads, setReads] = useState(0);
  const reread = useCallback(() => setReads((n) => n + 1), []);

  useEffect(() => {
    let alive = true;
    (async () => {
      const episodes = await load_downloaded_episodes();
      const records = await load_fragment_records();
      if (!alive) return;
      setDownloaded(episodes);
      setGroups(partial_groups(records, episodes, tasks));
    })();
    return () => {
      alive = false;
    };
  }, [tasks, reads]);

  const running = tasks.filter((task) => task.done !== true);

  async function delete_episode(record) {
    const remaining = await remove_downloaded_episode(record);
    setDownloaded(remaining);
    const records = (await load_fragment_records()).filter((r) => r?.epTitle === record.title);
    try {
      await delete_fragments(records);
      reread();
    } catch (error) {
      console.log("delete_files error", error);
    }
  }

  async function delete_group(group) {
    try {
      await delete_fragments(group.records);
      reread();
    } catch (error) {
      console.log("delete_files error", error);
    }
  }

  return (
    <div className="downloads_tab">
      <BlockTitle>Скачивается</BlockTitle>
      <div className="downloads_list">
        {running.map((task) => (
          <div
            key={`task_${task.title}`}
            className="downloads_el"
            {...pressable(() => open_anime_page(dispatch, task.anime_id))}
          >
            <span className="downloads_el_title">{task.title}</span>
            <span className="downloads_el_percent">{task_percentage(task)}%</span>
            <EntryButton icon="stop" hint="Остановить" onClick={() => dispatch(cancelTask(task))} />
          </div>
        ))}
        {failed.map((entry) => (
          <div
            key={`failed_${entry.title}`}
            className="downloads_el downloads_el_failed"
            {...pressable(() => open_anime_page(dispatch, entry.anime_id))}
          >
            <span className="downloads_el_title">{entry.title}</span>
            <span className="downloads_el_error">Не удалось скачать — попробуйте ещё раз</span>
            <EntryButton icon="close" hint="Скрыть" onClick={() => failed_downloads.dismiss(entry.title)} />
          </div>
        ))}
      </div>
      <BlockTitle>Скачано</BlockTitle>
      <div className="downloads_list">
        {downloaded.map((record, index) => (
          <div
            key={`done_${index}_${record?.title}`}
            className="downloads_el"
            {...pressable(() => open_anime_page(dispatch, record?.anime_id))}
          >
            <span className="downloads_el_title">{title_or_placeholder(record?.title)}</span>
            <EntryButton icon="delete" hint="Удалить" onClick={() => delete_episode(record)} />
          </div>
        ))}
      </div>
      <BlockTitle>Скачано частично</BlockTitle>
      <div className="downloads_list">
        {groups.map((group) => (
          <div key={`part_${group.title}`} className="downloads_el downloads_el_partial">
            <span className="downloads_el_title">{title_or_placeholder(group.title)}</span>
            <EntryButton icon="delete" hint="Удалить" onClick={() => delete_group(group)} />
          </div>
        ))}
      </div>
      <div className="downloads_hint">{DOWNLOADS_HINT}</div>
    </div>
  );
}
