import { useEffect } from "react";
import { fetch_skips } from "../api/endpoints.js";
import { read_skip_category } from "../storage/stored_keys.js";
import { setSkips } from "../store/common_slice.js";
import { choose_skips } from "./skips.js";

// Skip segments of this episode and translation, as the settings choose them.
export function use_skip_segments(anime_id, number, title, dispatch) {
  useEffect(() => {
    if (anime_id === undefined || anime_id === null || number === undefined || number === null) {
      return undefined;
    }
    let current = true;
    fetch_skips(anime_id, number)
      .then(({ data }) => {
        if (!current) return;
        const category = read_skip_category();
        dispatch(setSkips(choose_skips(data, title, category)));
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [anime_id, number, title, dispatch]);
}
