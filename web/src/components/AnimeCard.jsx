import React from "react";
import { add_recent_search } from "../catalogue/recent_searches.js";
import { css_image } from "../catalogue/css_image.js";
import { setCurrentAnime, setPage, setPageProps } from "../store/common_slice.js";
import { pressable } from "./pressable.js";
import "./AnimeCard.css";

const AGE_TAGS = { pg: "13+", pg_13: "13+", r: "18+", r_plus: "18+", rx: "18+", g: "0+" };

export function age_tag(rating) {
  if (typeof rating !== "string" || rating === "" || rating === "none") return null;
  return AGE_TAGS[rating] ?? rating.toUpperCase();
}

// The share of viewers who recommend: score × 10 to the nearest whole number, halves upward. The
// product is rounded to nine places first so that 8.45 × 10 counts as the half it is meant to be.
export const recommendation_share = (score) => Math.round(Number((score * 10).toFixed(9)));

export const card_picture = (anime) =>
  typeof anime?.horizontal_poster === "string" && anime.horizontal_poster !== ""
    ? anime.horizontal_poster
    : anime?.poster;

// Opens the anime page for an id; the page then loads the anime afresh.
export function open_anime(dispatch, id) {
  dispatch(setCurrentAnime(undefined));
  dispatch(setPageProps({ id: Number(id) }));
  dispatch(setPage({ page: "anime" }));
}

function Heart() {
  return (
    <svg className="anime-card-heart" width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
      <path
        fill="currentColor"
        d="M12 21.35l-1.45-1.32C5.4 15.36 2 12.28 2 8.5 2 5.42 4.42 3 7.5 3c1.74 0 3.41.81 4.5 2.09C13.09 3.81 14.76 3 16.5 3 19.58 3 22 5.42 22 8.5c0 3.78-3.4 6.86-8.55 11.54L12 21.35z"
      />
    </svg>
  );
}

function CardLine({ anime }) {
  if (anime.banned === true) return "Недоступно в РФ";
  if (anime.score > 0) {
    return (
      <>
        <Heart />
        <b className="anime-card-share">{`${recommendation_share(anime.score)}%`}</b>
        {" Рекомендуют"}
      </>
    );
  }
  return anime.status === "anons" ? "Анонс" : "Нет информации";
}

export function AnimeCard({ anime, dispatch }) {
  // A damaged cache file may hold entries that are not records; they show no card.
  if (!anime || typeof anime !== "object") return null;
  const title = anime?.titles?.russian ?? "";
  const age = age_tag(anime?.rating);
  const open = () => open_anime(dispatch, anime.id);
  const open_from_image = () => {
    open();
    add_recent_search(Number(anime.id), title, anime.poster);
  };
  return (
    <div className="index-block-content-element anime-card" data-anime-id={anime?.id}>
      <div className="index-block-content-element-image" {...pressable(open_from_image)}>
        <div className="index-block-content-element-image-tags">
          {anime.uhd === true && (
            <span className="index-block-content-element-image-tag" style={{ background: "#e80031" }}>
              4K
            </span>
          )}
          {anime.score > 0 && (
            <span className="index-block-content-element-image-tag" style={{ background: "#05ad61" }}>
              {String(anime.score)}
            </span>
          )}
          {age !== null && (
            <span
              className="index-block-content-element-image-tag"
              style={{ background: "#5f6270", color: "#ddd" }}
            >
              {age}
            </span>
          )}
        </div>
        <div
          className="index-block-content-element-image-img"
          style={{ backgroundImage: css_image(card_picture(anime)) }}
        />
      </div>
      <div className="index-block-content-element-info" onClick={open}>
        <div className="index-block-content-element-info-title" title={title}>
          {title}
        </div>
        <div className="index-block-content-element-info-desc">
          <CardLine anime={anime} />
        </div>
      </div>
    </div>
  );
}
