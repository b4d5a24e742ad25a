import React, { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { useDispatch, useSelector } from "react-redux";
import { fetch_download_list } from "../api/endpoints.js";
import { Icon } from "../components/Icon.jsx";
import { fetch_video_sources, save_cached_sources, unique_values } from "../sources/sources.js";
import { selectCurrentAnime } from "../store/common_slice.js";
import { addDownloadTask, setTasksToCancel } from "../store/videos_slice.js";
import { download_title } from "../downloads/download_title.js";
import { load_downloaded_episodes } from "../downloads/downloaded_episodes.js";
import "./offline.css";

export const INITIAL_HINT = "эта менюшка сейчас выглядит плохо, но может быть мы ее когда нибудь переделаем";
export const BETA_NOTICE =
  "Внимание: Эта функция находится в стадии бета-тестирования. Некоторые элементы могут работать " +
  "некорректно или нестабильно.";
const NOTHING_CHOSEN_HINT = "Выберите озвучку и качество";

const is_address = (src) => typeof src === "string" && src.length > 10;

// The source the download takes: the first of the fetched list (lowest quality first) in the
// chosen quality that has a real address.
export async function find_download_source(anime_id, number, translation, quality) {
  let sources;
  try {
    sources = await fetch_video_sources(anime_id, number, translation, "");
  } catch (error) {
    // No list was had: the cached one stays as it is.
    console.log("fetch_video_sources error", error);
    return undefined;
  }
  await save_cached_sources(anime_id, number, translation, sources);
  return sources.find((s) => Number(s?.quality) === quality && is_address(s?.src));
}

function ChoiceRow({ values, chosen, label, onChoose }) {
  return (
    <div className="diag-row">
      {values.map((value) => (
        <button
          key={String(value)}
          type="button"
          className={value === chosen ? "diag-choice active" : "diag-choice"}
          onClick={() => onChoose(value)}
        >
          {label(value)}
        </button>
      ))}
    </div>
  );
}

// The download dialog of one episode row, working on the store's current anime.
export function DownloadDialog({ dwDiagOpen, setDwDiagOpen, episode }) {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  const [view, setView] = useState("new");
  const [entries, setEntries] = useState([]);
  const [done, setDone] = useState([]);
  const [translation, setTranslation] = useState(undefined);
  const [quality, setQuality] = useState(undefined);
  const [hint, setHint] = useState(INITIAL_HINT);

  const anime_id = anime?.id;
  const number = episode?.number;

  // Read once, when the row is mounted.
  useEffect(() => {
    let alive = true;
    load_downloaded_episodes().then((records) => {
      if (alive) setDone(records.filter((r) => r?.anime_id === anime_id));
    });
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- read once per row: rows are keyed by episode id, so another anime gets new rows
  }, []);

  useEffect(() => {
    if (!dwDiagOpen || anime_id === undefined || anime_id === null) return undefined;
    let alive = true;
    fetch_download_list(anime_id).then(
      (reply) => {
        if (!alive || !Array.isArray(reply.data)) return;
        setEntries(reply.data.filter((e) => e?.episode === number));
      },
      (error) => console.log("download list error", error?.message ?? error),
    );
    return () => {
      alive = false;
    };
  }, [dwDiagOpen, anime_id, number]);

  if (!dwDiagOpen) return null;

  const close = () => setDwDiagOpen(false);
  const translations = unique_values(entries.map((e) => e.translation));
  const qualities = entries.filter((e) => e.translation === translation).map((e) => Number(e.quality));

  function choose_translation(title) {
    setTranslation(title);
    const offered = entries.filter((e) => e.translation === title).map((e) => Number(e.quality));
    if (!offered.includes(quality)) setQuality(undefined);
  }

  async function start_download() {
    if (!anime) return;
    dispatch(setTasksToCancel([]));
    if (translation === undefined || quality === undefined) {
      setHint(NOTHING_CHOSEN_HINT);
      return;
    }
    const source = await find_download_source(anime.id, number, translation, quality);
    if (!source) {
      setHint("Ошибка");
      return;
    }
    dispatch(
      addDownloadTask({
        title: download_title(anime, episode, translation, quality),
        src: source.src,
        anime_id: anime.id,
        episode: number,
        translation,
        quality,
        fragsDone: 0,
        fragsAll: 999,
      }),
    );
    close();
    setHint("");
  }

  const layer = (
    <div
      className="diag"
      onClick={(event) => {
        event.stopPropagation();
        close();
      }}
    >
      <div className="diag-window" onClick={(event) => event.stopPropagation()}>
        <div className="diag-header">
          <button type="button" className={view === "new" ? "diag-tab active" : "diag-tab"} onClick={() => setView("new")}>
            <Icon name="download" />
            Новая загрузка
          </button>
          <button type="button" className={view === "done" ? "diag-tab active" : "diag-tab"} onClick={() => setView("done")}>
            <Icon name="download_done" />
            Скачанное
          </button>
        </div>
        {view === "done" ? (
          <div className="diag-done">
            {done.map((record, index) => (
              <div key={`${index}_${record.title}`} className="diag-done-el">
                <span>{record.episode} эпизод</span>
                <span>
                  {record.translation}, {record.quality}p
                </span>
              </div>
            ))}
          </div>
        ) : (
          <div className="diag-new">
            <div className="diag-label">Выберите озвучку:</div>
            <ChoiceRow values={translations} chosen={translation} label={(t) => t} onChoose={choose_translation} />
            <div className="diag-label">Выберите качество:</div>
            <ChoiceRow values={qualities} chosen={quality} label={(q) => `${q}p`} onChoose={setQuality} />
            <div className="diag-actions">
              <button type="button" className="diag-button" onClick={close}>
                Отмена
              </button>
              <button type="button" className="diag-button accent" onClick={start_download}>
                Скачать
              </button>
            </div>
            {hint !== "" && <div className="diag-hint">{hint}</div>}
            <div className="diag-notice">{BETA_NOTICE}</div>
          </div>
        )}
      </div>
    </div>
  );
  return createPortal(layer, document.body);
}
