import React, { useEffect, useMemo, useState } from "react";
import { useSelector } from "react-redux";
import { fetch_my_folders } from "../api/endpoints.js";
import { DownloadsTab } from "../offline/DownloadsTab.jsx";
import { selectPageProps } from "../store/common_slice.js";
import { sort_folders } from "../users/folders.js";
import { FolderEditTab } from "./FolderEditTab.jsx";
import { FolderTab } from "./FolderTab.jsx";
import { HistoryTab } from "./HistoryTab.jsx";
import { owner_of_request } from "../storage/user_owned_cache.js";
import { load_cached_folders, save_cached_folders } from "./library_cache.js";
import { NewFolderTab } from "./NewFolderTab.jsx";
import { RecentlyWatchedTab } from "./RecentlyWatchedTab.jsx";
import { edit_tab_for, library_tabs, tab_content } from "./tabs.js";
import "./library.css";

function TabContent({ id }) {
  const content = tab_content(id);
  switch (content.kind) {
    case "recently":
      return <RecentlyWatchedTab />;
    case "history":
      return <HistoryTab />;
    case "downloads":
      return <DownloadsTab />;
    case "folder":
      return <FolderTab title={content.title} />;
    case "edit":
      return <FolderEditTab title={content.title} />;
    case "new_folder":
      return <NewFolderTab />;
    default:
      return null;
  }
}

function use_folders() {
  const [folders, setFolders] = useState([]);
  useEffect(() => {
    let alive = true;
    let replied = false;
    load_cached_folders().then((cached) => {
      if (alive && !replied) setFolders(cached);
    });
    const owner = owner_of_request();
    fetch_my_folders()
      .then((reply) => {
        if (!Array.isArray(reply.data)) return;
        const sorted = sort_folders([...reply.data]);
        replied = true;
        if (alive) setFolders(sorted);
        save_cached_folders(sorted, owner);
      })
      .catch((error) => console.log("Ошибка загрузки папок:", error?.message ?? error));
    return () => {
      alive = false;
    };
  }, []);
  return folders;
}

export function LibraryPage() {
  const props = useSelector(selectPageProps);
  const [current, setCurrent] = useState(() => props?.tab ?? "recently");
  const folders = use_folders();
  const tabs = useMemo(() => library_tabs(folders), [folders]);

  useEffect(() => {
    if (props?.tab) setCurrent(props.tab);
  }, [props]);

  const on_context_menu = (event, id) => {
    event.preventDefault();
    const edit = edit_tab_for(id);
    if (edit) setCurrent(edit);
  };

  return (
    <div className="library-page catalogue-page">
      <div className="index-block-top-buttons">
        {tabs.map((tab, position) =>
          tab.tab === undefined ? (
            <div className="tab_sep" key={`sep_${position}`} />
          ) : (
            <button
              type="button"
              key={tab.tab}
              className={tab.tab === current ? "page_tab active" : "page_tab"}
              onClick={() => setCurrent(tab.tab)}
              onContextMenu={(event) => on_context_menu(event, tab.tab)}
            >
              {tab.text}
            </button>
          ),
        )}
      </div>
      <div className="library-tab-content">
        <TabContent id={current} />
      </div>
    </div>
  );
}
