import { useEffect, useRef } from "react";
import { cancelTask } from "../store/videos_slice.js";
import { download_title } from "../downloads/download_title.js";
import { start_playback } from "./playback.js";

const save_for = (save, anime, episode) =>
  save &&
  Number(save.animeId) === anime?.id &&
  Number(save.episode) === Number(episode?.number)
    ? save
    : undefined;

// A source chosen on this page starts once, at the page's save when it is for this episode; a
// download of the same episode and quality is cancelled. A quality left in the store by an
// earlier visit is not started.
export function use_source_start(quality, dispatch, ops, live) {
  const quality_at_open = useRef(quality);
  useEffect(() => {
    if (!quality || quality === quality_at_open.current) return;
    quality_at_open.current = null;
    const { anime: a, episode: e, translation: t, pageProps: props } = live.current;
    if (!a || !e) return;
    start_playback(quality.src, ops, save_for(props?.watch_save, a, e));
    if (t && quality.quality) {
      dispatch(cancelTask({ title: download_title(a, e, t.title, quality.quality), src: "" }));
    }
  }, [quality, dispatch, ops, live]);
}
