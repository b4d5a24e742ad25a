import { useEffect } from "react";
import { useDispatch, useSelector } from "react-redux";
import { selectCurrentPage, selectTheme, setTheme } from "../store/common_slice.js";
import { read_theme, write_theme } from "../storage/stored_keys.js";
import { root_theme_class } from "./page_table.jsx";

// The theme: chosen at start from local storage ("dark" when none is kept), then put on the
// document's root for the pages drawn in it (the others are always dark) and kept in local
// storage directly, since it is not one of the settings.
export function use_theme() {
  const dispatch = useDispatch();
  const theme = useSelector(selectTheme);
  const currentPage = useSelector(selectCurrentPage);

  useEffect(() => {
    if (!theme) {
      dispatch(setTheme(read_theme()));
      return;
    }
    document.documentElement.className = root_theme_class(theme, currentPage);
    write_theme(theme);
  }, [theme, currentPage, dispatch]);
}
