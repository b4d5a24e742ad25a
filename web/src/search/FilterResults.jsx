import React from "react";
import { useDispatch } from "react-redux";
import { AnimeCard } from "../components/AnimeCard.jsx";

export function FilterResults({ filterResults }) {
  const dispatch = useDispatch();
  return (
    <div className="search_filter_results index-block-content">
      {filterResults.map((anime, position) => (
        <AnimeCard key={`${anime?.id}_${position}`} anime={anime} dispatch={dispatch} />
      ))}
      {/* Room under the last row, so that the floating filter panel never hides it. */}
      <div className="search_filter_results_spacer" />
    </div>
  );
}
