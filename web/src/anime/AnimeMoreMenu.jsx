import React, { useEffect, useRef, useState } from "react";
import { useDispatch } from "react-redux";
import {
  add_to_folder,
  fetch_anime_folders,
  fetch_folder,
  fetch_my_folders,
  remove_from_folder,
} from "../api/endpoints.js";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";
import { setPage, setPageProps } from "../store/common_slice.js";
import { FOLLOW_FOLDER, sort_folders } from "../users/folders.js";

const holds = (folders, title) => folders.some((folder) => folder?.title === title);

// Follow, file in folders, watch together. Changes show at once and are undone when the server
// refuses them.
export function AnimeMoreMenu({ anime }) {
  const dispatch = useDispatch();
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState("menu");
  const [followed, setFollowed] = useState(false);
  const [folders, setFolders] = useState([]);
  const [animeFolders, setAnimeFolders] = useState([]);
  // The anime's folders as last shown, for changes that start before a render has happened.
  const anime_folders_now = useRef(animeFolders);
  anime_folders_now.current = animeFolders;
  const id = anime?.id;

  // Asked again whenever the record is replaced (the cached one, then the server's), not only
  // when the id changes.
  useEffect(() => {
    const anime_id = anime?.id;
    if (anime_id === undefined || anime_id === null) return undefined;
    let alive = true;
    fetch_my_folders()
      .then((reply) => {
        if (alive && Array.isArray(reply.data)) setFolders(sort_folders([...reply.data]));
      })
      .catch(() => {});
    fetch_anime_folders(anime_id)
      .then((reply) => {
        if (!alive || !Array.isArray(reply.data)) return;
        setAnimeFolders(reply.data);
        setFollowed(holds(reply.data, FOLLOW_FOLDER));
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [anime]);

  const show_folders = (list) => {
    anime_folders_now.current = list;
    setAnimeFolders(list);
  };

  // Shows the change at once and takes it back when the server refuses it; resolves with true
  // when the server made the change.
  async function change_folders(next_list, request, followed_after) {
    const before = anime_folders_now.current;
    show_folders(next_list(before));
    try {
      await request();
      if (followed_after !== undefined) setFollowed(followed_after);
      return true;
    } catch {
      show_folders(before);
      return false;
    }
  }

  const follows = (folder, value) => (folder.title === FOLLOW_FOLDER ? value : undefined);
  const add = (folder) =>
    change_folders((before) => [...before, folder], () => add_to_folder(folder.title, id), follows(folder, true));
  const remove = (folder) =>
    change_folders(
      (before) => before.filter((item) => item?.title !== folder.title),
      () => remove_from_folder(folder.title, id),
      follows(folder, false),
    );

  async function toggle_follow() {
    const was = followed;
    setFollowed(!was);
    try {
      const reply = await fetch_folder(FOLLOW_FOLDER);
      const folder = reply.data && typeof reply.data === "object" ? reply.data : { title: FOLLOW_FOLDER };
      const done = was ? await remove({ ...folder, title: FOLLOW_FOLDER }) : await add({ ...folder, title: FOLLOW_FOLDER });
      if (!done) setFollowed(was);
    } catch {
      setFollowed(was);
    }
  }

  const set_open = (value) => {
    setOpen(value);
    setMode("menu");
  };

  const watch_together = () => {
    dispatch(setPageProps({ id: Number(id) || 0 }));
    dispatch(setPage({ page: "watch-together" }));
  };

  return (
    <div className="anime_more_button_cont">
      <button
        type="button"
        className={`watch_button2 watch_button3${open ? " open" : ""}`}
        aria-label="Ещё"
        onClick={() => set_open(!open)}
      >
        <Icon name="more_horiz" />
      </button>
      <div className="anime_more_button_spacer" />
      {open && <div className="anime_more_button_close" onClick={() => set_open(false)} />}
      <div className={open ? `anime_more_button_menu ${mode}` : "anime_more_button_menu hidden"}>
        {mode === "menu" ? (
          <>
            <div className="anime_more_button_menu_button" {...pressable(toggle_follow, open)}>
              {followed ? "Перестать отслеживать" : "Отслеживать"}
            </div>
            <div className="anime_more_button_menu_button" {...pressable(() => setMode("folders"), open)}>
              Добавить в папку
            </div>
            <div className="anime_more_button_menu_button" {...pressable(watch_together, open)}>
              Смотреть вместе
            </div>
          </>
        ) : (
          <>
            <div className="anime_more_button_menu_button" {...pressable(() => setMode("menu"), open)}>
              Назад
            </div>
            {folders.map((folder) => {
              const inside = holds(animeFolders, folder.title);
              return (
                <div
                  className="anime_more_button_menu_button"
                  key={`folder_${folder.title}`}
                  data-folder={folder.title}
                  {...pressable(() => (inside ? remove(folder) : add(folder)), open)}
                >
                  <Icon name={inside ? "remove" : "add"} />
                  <span className="anime_more_button_menu_text">{folder.title}</span>
                </div>
              );
            })}
          </>
        )}
      </div>
    </div>
  );
}
