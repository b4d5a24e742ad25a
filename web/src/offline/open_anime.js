import { setCurrentAnime, setPage, setPageProps } from "../store/common_slice.js";

// Opens the anime page of an entry; the page loads the anime itself.
export function open_anime_page(dispatch, anime_id) {
  dispatch(setCurrentAnime(undefined));
  dispatch(setPageProps({ id: anime_id }));
  dispatch(setPage({ page: "anime" }));
}
