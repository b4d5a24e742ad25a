import React, { useEffect, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import {
  selectCurrentAnime,
  selectCurrentEpisode,
  selectCurrentTranslation,
  setCurrentEpisode,
} from "../store/common_slice.js";
import { load_downloaded_episodes } from "../downloads/downloaded_episodes.js";
import { DoneMark, ResolutionTag } from "./QualityTags.jsx";

export function PlayerEpisodeList({ episodesInfo }) {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  const episode = useSelector(selectCurrentEpisode);
  const translation = useSelector(selectCurrentTranslation);
  const [downloaded, set_downloaded] = useState([]);

  const anime_id = anime?.id;
  const title = translation?.title;
  useEffect(() => {
    let shown = true;
    load_downloaded_episodes().then((records) => {
      if (shown) {
        set_downloaded(records.filter((r) => r.anime_id === anime_id && r.translation === title));
      }
    });
    return () => {
      shown = false;
    };
  }, [anime_id, title]);

  const list = Array.isArray(episodesInfo) ? episodesInfo : [];
  return (
    <div className="episodes_list">
      {list.map((e, index) => {
        const active = episode !== undefined && e.ID === episode?.ID;
        const own = (e.translations ?? []).find((t) => t.title === title);
        return (
          <button
            key={e.ID ?? index}
            className={active ? "button episode_button active" : "button episode_button"}
            onClick={() => dispatch(setCurrentEpisode(e))}
          >
            <span className="episode_position">{index + 1}</span>
            {e.picture && <img className="episode_picture" src={e.picture} alt="pic" />}
            <span className="episode_texts">
              <span className="episode_tags">
                <ResolutionTag qualities={own?.quals ?? []} />
                {downloaded.some((r) => r.episode === e.number) && <DoneMark />}
              </span>
              <span className="episode_number">{`${e.number} эпизод`}</span>
              {e.season !== undefined && e.season !== null && (
                <span className="episode_season">{`${e.season} сезон`}</span>
              )}
            </span>
            {active && <span className="episode_chosen">Выбрано</span>}
          </button>
        );
      })}
    </div>
  );
}
