import React, { useEffect, useMemo, useRef } from "react";
import { useDispatch, useSelector } from "react-redux";
import { load_local_storage_mirror } from "../bridge/local_storage.js";
import { get_refresh_token } from "../bridge/tokens.js";
import { make_get_user_info } from "../auth/user_loading.js";
import { listen_for_deep_links } from "../auth/deep_links.js";
import { create_events_socket } from "../sockets/events_socket.js";
import { AuthPage } from "../auth/AuthPage.jsx";
import {
  selectCurrentPage,
  selectFullscreen,
  selectTheme,
  selectUserInfo,
  setTheme,
} from "../store/common_slice.js";
import { DownloadManager } from "../offline/DownloadManager.jsx";
import { UpdateGate } from "../update/UpdateGate.jsx";
import { NavigationSidebar } from "./NavigationSidebar.jsx";
import { PageErrorBoundary } from "./PageErrorBoundary.jsx";
import { page_table, root_theme_class } from "./page_table.jsx";
import { TitleBar } from "./TitleBar.jsx";

const is_empty = (user) => user === undefined || user === null;

export function App() {
  const dispatch = useDispatch();
  const userInfo = useSelector(selectUserInfo);
  const currentPage = useSelector(selectCurrentPage);
  const fullscreen = useSelector(selectFullscreen);
  const theme = useSelector(selectTheme);

  const getUserInfo = useMemo(() => make_get_user_info(dispatch), [dispatch]);
  const events_socket = useRef(null);
  events_socket.current ??= create_events_socket();

  useEffect(() => {
    load_local_storage_mirror().catch((error) => console.log("Ошибка восстановления:", error));
  }, []);

  useEffect(() => {
    if (is_empty(userInfo) && get_refresh_token()) getUserInfo();
  }, [userInfo, getUserInfo]);

  useEffect(() => {
    const pending = listen_for_deep_links({ dispatch, getUserInfo }).catch((error) => {
      console.log("Ошибка подписки на ссылки:", error);
      return null;
    });
    return () => {
      pending.then((unlisten) => unlisten?.()).catch(() => {});
    };
  }, [dispatch, getUserInfo]);

  // One connection per signed-in user: replacing the cached record with the server's copy of
  // the same user keeps it; signing out (or in as someone else) closes it.
  const socket_owner = is_empty(userInfo) ? null : String(userInfo.username ?? "");
  useEffect(() => {
    if (socket_owner === null) return undefined;
    const socket = events_socket.current;
    socket.open();
    return () => socket.close();
  }, [socket_owner]);

  useEffect(() => {
    if (!theme) {
      dispatch(setTheme(localStorage.getItem("theme") || "dark"));
      return;
    }
    document.documentElement.className = root_theme_class(theme, currentPage);
    localStorage.setItem("theme", theme);
  }, [theme, currentPage, dispatch]);

  const entry = page_table[currentPage] ?? page_table.index;
  const Page = entry.component;
  const page_props = entry.events ? { events_socket: events_socket.current.slot } : {};

  return (
    <>
      {!fullscreen && <TitleBar />}
      <UpdateGate>
        <DownloadManager />
        {is_empty(userInfo) ? (
          <AuthPage getUserInfo={getUserInfo} />
        ) : (
          <div className="page fs">
            <NavigationSidebar />
            <PageErrorBoundary key={currentPage}>
              <Page {...page_props} />
            </PageErrorBoundary>
          </div>
        )}
      </UpdateGate>
    </>
  );
}
