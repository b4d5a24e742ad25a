import React, { useEffect, useRef, useState } from "react";
import { useDispatch } from "react-redux";
import { search_animes } from "../api/endpoints.js";
import { cache_animes } from "../catalogue/catalogue_cache.js";
import { last_number_in } from "../catalogue/formatting.js";
import { get_recent_searches } from "../catalogue/recent_searches.js";
import { AnimeCard, open_anime } from "../components/AnimeCard.jsx";
import { Spinner } from "../components/Spinner.jsx";
import { FilterResults } from "./FilterResults.jsx";
import { RecentSearches } from "./RecentSearches.jsx";
import { SearchFilter } from "./SearchFilter.jsx";
import "./search.css";

export const SEARCH_PAUSE_MS = 1500;

export function search_heading(text) {
  return text === "" ? "Начните писать" : `Поиск "${text}":`;
}

// The heading of a search's results, with the busy indicator while the search runs.
export function SearchHeading({ text, busy }) {
  return (
    <div className="index-page-block-title search-page-block-title">
      <span className="search-heading-text">{search_heading(text)}</span>
      {busy && (
        <span className="search_loader">
          <Spinner size={28} />
        </span>
      )}
    </div>
  );
}

export function SearchPage() {
  const dispatch = useDispatch();
  const [filterQuery, setFilterQuery] = useState([]);
  const [filterResults, setFilterResults] = useState([]);
  const [text, setText] = useState("");
  const [results, setResults] = useState([]);
  const [searching, setSearching] = useState(false);
  const [recent, setRecent] = useState(() => get_recent_searches());
  const timer = useRef(null);

  useEffect(() => () => clearTimeout(timer.current), []);

  // Searches once the user has paused typing for 1.5 s. Clearing the text also drops the
  // indicator of a search that will now not be sent.
  const restart_search = (query) => {
    clearTimeout(timer.current);
    timer.current = null;
    if (query === "") {
      setSearching(false);
      return;
    }
    setSearching(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      search_animes(query)
        .then((reply) => {
          setSearching(false);
          const found = Array.isArray(reply.data) ? reply.data : [];
          setResults(found);
          cache_animes(found);
        })
        .catch((error) => {
          setSearching(false);
          console.log("Ошибка поиска:", error?.message ?? error);
        });
    }, SEARCH_PAUSE_MS);
  };

  const on_change = (event) => {
    setText(event.target.value);
    restart_search(event.target.value);
  };

  // Enter on a text that ends in a number (an anime link, an id) opens that anime at once.
  const on_key_down = (event) => {
    if (event.key !== "Enter") return;
    const id = last_number_in(text);
    if (id) {
      clearTimeout(timer.current);
      open_anime(dispatch, id);
      return;
    }
    restart_search(text);
  };

  return (
    <div className="search-page catalogue-page">
      <input
        className="search_input search-page-input"
        type="text"
        value={text}
        onChange={on_change}
        onKeyDown={on_key_down}
        autoFocus
      />
      <SearchHeading text={text} busy={searching} />
      {text !== "" && (
        <div className="index-block-content">
          {results.map((anime, position) => (
            <AnimeCard key={`${anime?.id}_${position}`} anime={anime} dispatch={dispatch} />
          ))}
        </div>
      )}
      <div className="search_other_blocks">
        {filterResults.length > 0 ? (
          <FilterResults filterResults={filterResults} />
        ) : (
          <RecentSearches query={text} recent={recent} setRecent={setRecent} />
        )}
        {text === "" && (
          <SearchFilter
            filterQuery={filterQuery}
            setFilterQuery={setFilterQuery}
            filterResults={filterResults}
            setFilterResults={setFilterResults}
          />
        )}
      </div>
    </div>
  );
}
