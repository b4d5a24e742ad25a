import React, { useEffect, useMemo, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { set_anime_translation } from "../storage/stored_keys.js";
import {
  selectCurrentAnime,
  selectCurrentEpisode,
  selectCurrentTranslation,
  setCurrentTranslation,
} from "../store/common_slice.js";
import { load_downloaded_episodes } from "../downloads/downloaded_episodes.js";
import { by_quality_count_desc } from "../sources/quality.js";
import { DoneMark, ResolutionTag } from "./QualityTags.jsx";

const quals_of = (t) => (Array.isArray(t?.quals) ? t.quals : []);

export function PlayerTranslationList() {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  const episode = useSelector(selectCurrentEpisode);
  const translation = useSelector(selectCurrentTranslation);
  const [downloaded, set_downloaded] = useState([]);

  const sorted = useMemo(
    () => [...(episode?.translations ?? [])].sort(by_quality_count_desc),
    [episode],
  );

  const anime_id = anime?.id;
  const title = translation?.title;
  useEffect(() => {
    let shown = true;
    load_downloaded_episodes().then((records) => {
      if (shown) set_downloaded(records.filter((r) => r.anime_id === anime_id));
    });
    return () => {
      shown = false;
    };
  }, [anime_id, title]);

  const choose = (t) => {
    dispatch(setCurrentTranslation(t));
    set_anime_translation(Number(episode?.anime_id ?? 0) || 0, t.title);
  };

  const button = (t) => {
    const active = t.title === title;
    return (
      <button
        key={t.id ?? t.title}
        className={active ? "button episode_button active" : "button episode_button"}
        onClick={() => choose(t)}
      >
        <span className="episode_texts">
          <span className="episode_number">{t.title}</span>
          <span className="episode_tags">
            <ResolutionTag qualities={quals_of(t)} />
            {downloaded.some((r) => r.translation === t.title) && <DoneMark />}
          </span>
          <span className="episode_season">{t.note === "subtitles" ? "Субтитры" : "Озвучка"}</span>
        </span>
        {active && <span className="episode_chosen">Выбрано</span>}
      </button>
    );
  };

  const groups = [
    ["velmora", sorted.filter((t) => quals_of(t).length > 0)],
    ["Kodik", sorted.filter((t) => quals_of(t).length === 0)],
  ];
  return (
    <div className="translations_list" style={{ display: "flex", flexDirection: "column", gap: 16 }}>
      {groups
        .filter(([, entries]) => entries.length > 0)
        .map(([name, entries]) => (
          <div className="translations_category" key={name}>
            <p className="translations_category_title">{`Источник: ${name}`}</p>
            {entries.map(button)}
          </div>
        ))}
    </div>
  );
}
