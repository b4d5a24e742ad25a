import React, { useEffect, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import {
  fetch_anime_filter,
  fetch_animes_by_ids,
  fetch_popular_saves,
} from "../api/endpoints.js";
import { load_json, save_json } from "../storage/json_files.js";
import { cache_animes } from "../catalogue/catalogue_cache.js";
import { AnimeCard } from "../components/AnimeCard.jsx";
import { Spinner } from "../components/Spinner.jsx";
import { addHomeBlock, selectHomePageLists } from "../store/common_slice.js";

export const home_block_file = (index) => `home_${index}.json`;

// Block 0: the ids watched most this week, then their records in that order.
async function load_now_watching() {
  const ids = (await fetch_popular_saves()).data;
  if (!Array.isArray(ids)) return undefined;
  return (await fetch_animes_by_ids(ids)).data;
}

const filter_loader = (query) => async () => (await fetch_anime_filter(query)).data;

export const HOME_BLOCKS = [
  { index: 0, title: "Сейчас смотрят", load: load_now_watching },
  { index: 1, title: "Доступно в 4К", load: filter_loader("size=15&page=0&uhd=true") },
  {
    index: 2,
    title: "Онгоинги",
    load: filter_loader("size=15&page=0&score_start=7&status=ongoing&kind=tv"),
  },
  { index: 3, title: "Лучшее", load: filter_loader("size=15&page=0&score_start=9") },
];

// Shows the block's cached list at once, then the server's list, which is also written back to
// the block's file and the anime cache.
function use_home_block({ index, title, load }) {
  const dispatch = useDispatch();
  const [busy, setBusy] = useState(true);
  useEffect(() => {
    let replied = false;
    setBusy(true);
    load_json(home_block_file(index))
      .catch(() => undefined)
      .then((cached) => {
        // A cache read that loses the race with the reply must not bring back the older list.
        if (replied || cached === undefined || cached === null) return;
        dispatch(addHomeBlock({ title, animes: cached }));
      });
    load()
      .then((animes) => {
        if (!Array.isArray(animes)) return;
        replied = true;
        dispatch(addHomeBlock({ title, animes }));
        save_json(home_block_file(index), animes);
        cache_animes(animes);
      })
      .catch((error) => console.log(`Ошибка загрузки блока "${title}":`, error?.message ?? error))
      .finally(() => setBusy(false));
  }, [dispatch, index, title, load]);
  return busy;
}

function HomeBlockView({ block, busy, columnsCount }) {
  const dispatch = useDispatch();
  const lists = useSelector(selectHomePageLists);
  const animes = lists.find((entry) => entry.title === block.title)?.animes;
  const shown = Array.isArray(animes) ? animes.slice(0, 2 * columnsCount) : [];
  return (
    <section className="index-page-block" data-home-block={block.index}>
      <div className="index-page-block-title wl">
        <span>{block.title}</span>
        {busy && <Spinner />}
      </div>
      <div className="index-block-content">
        {shown.map((anime, position) => (
          <AnimeCard key={`${anime?.id}_${position}`} anime={anime} dispatch={dispatch} />
        ))}
      </div>
    </section>
  );
}

function make_block(block, name) {
  function Block({ columnsCount }) {
    const busy = use_home_block(block);
    return <HomeBlockView block={block} busy={busy} columnsCount={columnsCount} />;
  }
  Block.displayName = name;
  return Block;
}

export const NowWatchingBlock = make_block(HOME_BLOCKS[0], "NowWatchingBlock");
export const UhdBlock = make_block(HOME_BLOCKS[1], "UhdBlock");
export const OngoingBlock = make_block(HOME_BLOCKS[2], "OngoingBlock");
export const TopRatedBlock = make_block(HOME_BLOCKS[3], "TopRatedBlock");
