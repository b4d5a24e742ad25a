import React from "react";
import { useDispatch } from "react-redux";
import { css_image } from "../catalogue/css_image.js";
import { add_recent_search, remove_recent_search } from "../catalogue/recent_searches.js";
import { open_anime } from "../components/AnimeCard.jsx";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";

export function RecentSearches({ query, recent, setRecent }) {
  const dispatch = useDispatch();
  if (query !== "" || recent.length === 0) return null;

  const open = (entry) => {
    open_anime(dispatch, entry.anime_id);
    add_recent_search(Number(entry.anime_id), entry.title ?? "", entry.pic);
  };
  const remove = (event, entry) => {
    event.stopPropagation();
    remove_recent_search(Number(entry.anime_id));
    setRecent((list) => list.filter((item) => item.anime_id !== entry.anime_id));
  };

  return (
    <div className="search_recent">
      {recent.map((entry) => (
        <div
          className="search_recent_element"
          key={`rec${entry.anime_id}`}
          data-anime-id={entry.anime_id}
          {...pressable(() => open(entry))}
        >
          <div className="search_recent_element_left">
            <div className="search_recent_element_pic" style={{ backgroundImage: css_image(entry.pic) }} />
            <div className="search_recent_element_title">{entry.title}</div>
          </div>
          <button
            type="button"
            className="search_recent_element_delete"
            aria-label="Удалить"
            onClick={(event) => remove(event, entry)}
          >
            <Icon name="close" />
          </button>
        </div>
      ))}
    </div>
  );
}
