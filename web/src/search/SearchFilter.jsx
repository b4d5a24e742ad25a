import React, { useEffect, useState } from "react";
import { fetch_anime_filter } from "../api/endpoints.js";
import { COLLAPSED_GENRE_COUNT, filter_groups, filter_query, is_selected, toggle_filter } from "./filters.js";

export function SearchFilter({ filterQuery, setFilterQuery, filterResults, setFilterResults }) {
  const [expanded, setExpanded] = useState(false);

  useEffect(() => {
    if (filterQuery.length === 0) {
      setFilterResults([]);
      return;
    }
    fetch_anime_filter(filter_query(filterQuery))
      .then((reply) => setFilterResults(Array.isArray(reply.data) ? reply.data : []))
      .catch((error) => {
        console.log("Ошибка фильтра:", error?.message ?? error);
        setFilterResults([]);
      });
  }, [filterQuery, setFilterResults]);

  const showing_results = filterResults.length > 0;
  return (
    <div className={showing_results ? "search_filter active" : "search_filter"}>
      {showing_results && (
        <button type="button" className="search_filter_reset" onClick={() => setFilterQuery([])}>
          Сбросить
        </button>
      )}
      {filter_groups.map((group) => {
        const is_genres = group.options[0].type === "genre";
        const options =
          is_genres && !expanded ? group.options.slice(0, COLLAPSED_GENRE_COUNT) : group.options;
        return (
          <div className="search_filter_group" key={group.title}>
            <div className="index-page-block-title search_filter_title">{group.title}</div>
            <div className="search_filter_vars">
              {options.map((option) => (
                <button
                  type="button"
                  key={`${option.type}_${option.ru}`}
                  className={is_selected(filterQuery, option) ? "search_active_button" : undefined}
                  onClick={() => setFilterQuery(toggle_filter(filterQuery, option))}
                >
                  {option.ru}
                </button>
              ))}
              {is_genres && !expanded && (
                <button type="button" className="search_more" onClick={() => setExpanded(true)}>
                  ...
                </button>
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}
