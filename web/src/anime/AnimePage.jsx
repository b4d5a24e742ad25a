import { FastAverageColor } from "fast-average-color";
import React, { useEffect, useRef, useState } from "react";
import { useDispatch, useSelector, useStore } from "react-redux";
import { fetch_animes_by_ids } from "../api/endpoints.js";
import { invoke } from "../bridge/ipc.js";
import { cache_anime, get_cached_anime } from "../catalogue/catalogue_cache.js";
import { strip_description_markup } from "../catalogue/formatting.js";
import { pressable } from "../components/pressable.js";
import { image_proxy_base, short_alias_base } from "../config/hosts.js";
import { Spinner } from "../components/Spinner.jsx";
import {
  selectCurrentAnime,
  selectInternetInfo,
  selectPageProps,
  setCurrentAnime,
} from "../store/common_slice.js";
import { AnimeMoreMenu } from "./AnimeMoreMenu.jsx";
import { darken_hex_colour } from "./colour.js";
import { EpisodeList } from "./EpisodeList.jsx";
import { is_blocked_for_user } from "./restriction.js";
import { WatchButton } from "./WatchButton.jsx";
import "./anime.css";

// Posters come through the image proxy, which allows reading their pixels for the colour.
export const proxied_poster = (poster) =>
  typeof poster === "string" && poster !== "" ? `${image_proxy_base}/${poster.replace("https://", "")}` : "";

export function anime_tags(anime) {
  const genres = Array.isArray(anime?.genres) ? anime.genres : [];
  const season = typeof anime?.season === "string" ? anime.season : "";
  const cut = season.indexOf("_");
  return {
    quality: anime?.uhd === true ? "4K" : "HD",
    genres: genres
      .slice(0, 2)
      .map((genre) => genre?.name)
      .join("/"),
    year: cut >= 0 ? season.slice(cut + 1) : "",
  };
}

// Shows the cached record at once, then the server's. The record already shown is kept when it
// is the anime asked for.
function use_anime_loading() {
  const dispatch = useDispatch();
  const store = useStore();
  const props = useSelector(selectPageProps);
  useEffect(() => {
    const id = props?.id;
    if (id === undefined || id === null || id === "") return undefined;
    const current = selectCurrentAnime(store.getState());
    if (current && Number(current.id) === Number(id)) return undefined;
    let alive = true;
    let replied = false;
    get_cached_anime(Number(id)).then((cached) => {
      if (alive && !replied && cached) dispatch(setCurrentAnime(cached));
    });
    fetch_animes_by_ids([id])
      .then((reply) => {
        const first = Array.isArray(reply.data) ? reply.data[0] : undefined;
        if (!first) return;
        replied = true;
        // A reply for an anime the user has already left is cached but not shown.
        if (alive) dispatch(setCurrentAnime(first));
        cache_anime(first);
      })
      .catch((error) => console.log("Ошибка загрузки аниме:", error?.message ?? error));
    return () => {
      alive = false;
    };
  }, [props, dispatch, store]);
}

function use_poster_colour(poster_ref, poster) {
  const [colour, setColour] = useState("");
  useEffect(() => {
    setColour("");
    const image = poster_ref.current;
    if (!image || !poster) return undefined;
    const reader = new FastAverageColor();
    let alive = true;
    const measure = () => {
      if (!alive) return;
      try {
        setColour(reader.getColor(image)?.hex ?? "");
      } catch (error) {
        console.log("Ошибка определения цвета:", error?.message ?? error);
      }
    };
    if (image.complete) measure();
    else image.addEventListener("load", measure, { once: true });
    return () => {
      alive = false;
      image.removeEventListener("load", measure);
      reader.destroy();
    };
  }, [poster_ref, poster]);
  return colour;
}

export function AnimePage() {
  use_anime_loading();
  const anime = useSelector(selectCurrentAnime);
  const info = useSelector(selectInternetInfo);
  const poster_ref = useRef(null);
  const [fullView, setFullView] = useState(false);
  const full_view_ref = useRef(null);
  const colour = use_poster_colour(poster_ref, anime ? anime.poster : undefined);
  // The full view covers the page: the keyboard goes with it and comes back to the poster.
  useEffect(() => {
    if (fullView) full_view_ref.current?.focus();
  }, [fullView]);

  if (!anime) {
    // The loading page's look; its page-switch timer belongs to page changes only.
    return (
      <div className="loading_page">
        <Spinner size={77} color="#aaa" />
      </div>
    );
  }

  const poster = proxied_poster(anime.poster);
  const tags = anime_tags(anime);
  const description = strip_description_markup(anime.description);
  const blocked = is_blocked_for_user(info, anime);
  const tint = darken_hex_colour(colour, 30);
  const background = tint ? { backgroundImage: `linear-gradient(180deg, ${tint} 36%, #171717)` } : undefined;
  const title_background = tint
    ? { backgroundImage: `linear-gradient(180deg, ${tint}, ${darken_hex_colour(colour, 33)})` }
    : undefined;

  const open_on_site = () => {
    invoke("plugin:opener|open_path", { path: `${short_alias_base}/anime/${anime.id}`, with: undefined }).catch(
      (error) => console.log("Ошибка открытия ссылки:", error),
    );
  };

  return (
    <div className="immersive-list">
      <div className="immersive-list-bg" style={background} />
      <div className="immersive-list-anime-page-title-content" style={title_background}>
        <div className="immersive-list-anime-page-title-content-column">
          <img
            ref={poster_ref}
            className="immersive-list-anime-poster"
            crossOrigin="anonymous"
            src={poster || undefined}
            alt=""
            {...pressable(() => setFullView(true))}
          />
        </div>
        <div className="immersive-list-anime-page-title-content-column title-content-main">
          <div className="title-content-tags">
            <span className="title-content-tags-uhd">{tags.quality}</span>
            {tags.genres && <span className="title-content-tags-tag">{tags.genres}</span>}
            {tags.year && <span className="title-content-tags-tag">{tags.year}</span>}
          </div>
          <div className="title-content-title" title={anime.titles?.russian ?? ""}>
            {anime.titles?.russian ?? ""}
          </div>
          <div className="title-content-desc" title={description || undefined}>
            {description || "Нет описания"}
          </div>
          <div className="horizontal_buttons">
            {blocked ? (
              <div className="ban_alert">Данное аниме недоступно для просмотра в России и странах СНГ</div>
            ) : (
              <>
                <WatchButton />
                <button type="button" className="watch_button2" onClick={open_on_site}>
                  Открыть на сайте
                </button>
                <AnimeMoreMenu anime={anime} />
              </>
            )}
          </div>
        </div>
      </div>
      <EpisodeList />
      <div
        ref={full_view_ref}
        className={`immersive-list-anime-poster-full-view-cont${fullView ? "" : " hidden"}`}
        {...pressable(() => {
          setFullView(false);
          poster_ref.current?.focus();
        }, fullView)}
      >
        {poster && <img className="immersive-list-anime-poster-full-view" crossOrigin="anonymous" src={poster} alt="" />}
      </div>
    </div>
  );
}
