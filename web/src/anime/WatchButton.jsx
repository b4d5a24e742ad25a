import React, { useEffect, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { fetch_anime_saves } from "../api/endpoints.js";
import { format_clock } from "../catalogue/formatting.js";
import { selectCurrentAnime, setPage, setPageProps } from "../store/common_slice.js";
import { is_filled_object } from "../util/shapes.js";

export function watch_button_text(save) {
  return save ? `${save.episode?.number} эп. (${format_clock(save.time)})` : "Смотреть";
}

// Resumes the episode last watched, or starts the player without a position.
export function WatchButton() {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  const id = anime?.id;
  const [save, setSave] = useState(undefined);

  useEffect(() => {
    setSave(undefined);
    if (id === undefined || id === null) return undefined;
    let alive = true;
    fetch_anime_saves(id)
      .then((reply) => {
        if (alive && Array.isArray(reply.data)) setSave(reply.data.find(is_filled_object));
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [id]);

  const open_player = () => {
    const props = { id: Number(id) || 0 };
    if (save) {
      props.watch_save = { animeId: save.episode?.anime_id, episode: save.episode?.number, time: save.time };
    }
    dispatch(setPageProps(props));
    dispatch(setPage({ page: "player" }));
  };

  return (
    <button type="button" className="watch_button" onClick={open_player}>
      {watch_button_text(save)}
    </button>
  );
}
