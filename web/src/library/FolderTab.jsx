import React, { useEffect, useRef, useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_folder_items } from "../api/endpoints.js";
import { AnimeCard } from "../components/AnimeCard.jsx";
import { Spinner } from "../components/Spinner.jsx";
import { TabHeading } from "./TabHeading.jsx";

export function FolderTab({ title }) {
  const dispatch = useDispatch();
  const [animes, setAnimes] = useState([]);
  const [count, setCount] = useState(0);
  const [loading, setLoading] = useState(false);
  const last_page = useRef(0);
  // The folder shown, and the folder whose page request is pending (one at a time per folder).
  const shown = useRef(title);
  const pending = useRef(null);

  const load_page = (folder, page) => {
    if (pending.current === folder) return;
    pending.current = folder;
    setLoading(true);
    last_page.current = page;
    fetch_folder_items(folder, page)
      .then((reply) => {
        if (shown.current !== folder) return;
        const items = Array.isArray(reply.data?.items) ? reply.data.items : [];
        setCount(Number(reply.data?.count) || 0);
        setAnimes((list) => [...list, ...items.map((item) => item?.anime).filter(Boolean)]);
      })
      .catch((error) => console.log("Ошибка загрузки папки:", error?.message ?? error))
      .finally(() => {
        if (pending.current === folder) pending.current = null;
        if (shown.current === folder) setLoading(false);
      });
  };

  useEffect(() => {
    shown.current = title;
    pending.current = null;
    setAnimes([]);
    setCount(0);
    // load_page reads only refs and setters, so the folder's title is the one dependency.
    load_page(title, 0);
  }, [title]);

  return (
    <>
      <TabHeading text={title} loading={loading} />
      <div className="index-block-content">
        {animes.map((anime, position) => (
          <AnimeCard key={`${anime?.id}_${position}`} anime={anime} dispatch={dispatch} />
        ))}
      </div>
      {animes.length > 0 && animes.length < count && (
        <button
          type="button"
          className="load_more_button"
          onClick={() => load_page(title, last_page.current + 1)}
        >
          Загрузить больше
          {loading && <Spinner size={22} />}
        </button>
      )}
    </>
  );
}
