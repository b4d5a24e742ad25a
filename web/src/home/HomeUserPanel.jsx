import React, { useEffect, useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { fetch_my_friends, fetch_presence } from "../api/endpoints.js";
import { cache_users } from "../catalogue/catalogue_cache.js";
import { css_image } from "../catalogue/css_image.js";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";
import { Spinner } from "../components/Spinner.jsx";
import { selectTheme, selectUserInfo, setPage, setTheme } from "../store/common_slice.js";
import { open_page } from "../store/navigation.js";
import { user_avatar_url } from "../users/user_images.js";
import { friends_page } from "../users/user_replies.js";

// Counts the friends with a presence entry. The count shows once the friends list has come;
// the presence request finishes it later.
function use_friends_online(user) {
  const [loading, setLoading] = useState(true);
  const [count, setCount] = useState(0);
  useEffect(() => {
    let alive = true;
    setLoading(true);
    fetch_my_friends(99, 0)
      .then((reply) => {
        if (!alive) return;
        setLoading(false);
        const targets = (friends_page(reply.data)?.content ?? []).map((entry) => entry.target);
        cache_users(targets);
        return fetch_presence(targets.map((target) => target.username)).then((presence) => {
          if (alive && Array.isArray(presence.data)) setCount(presence.data.length);
        });
      })
      .catch((error) => {
        if (alive) setLoading(false);
        console.log("Ошибка загрузки друзей:", error?.message ?? error);
      });
    return () => {
      alive = false;
    };
  }, [user]);
  return { loading, count };
}

export function HomeUserPanel() {
  const dispatch = useDispatch();
  const user = useSelector(selectUserInfo);
  const theme = useSelector(selectTheme);
  const { loading, count } = use_friends_online(user);
  const username = user?.username ?? "";
  const open_profile = () => dispatch(open_page("profile", { username }));

  return (
    <>
      <div className="index-page-block-title wl index-page-heading">Главная</div>
      <div className="index-top-block">
        <div className="index-page-user-block">
          <div
            className="user-block-avatar"
            style={{ backgroundImage: css_image(user_avatar_url(username)) }}
            onClick={open_profile}
          />
          <div className="user-block-username" {...pressable(open_profile)}>
            {username}
          </div>
        </div>
        <div className="index-top-block-buttons">
          <button
            type="button"
            className="index-top-block-button friends-online"
            onClick={() => dispatch(setPage({ page: "friends" }))}
          >
            {loading ? (
              <Spinner size={18} color="#ccc" />
            ) : (
              <>
                <Icon name="group" />
                <span>{`${count} друзей в сети`}</span>
              </>
            )}
          </button>
          <button
            type="button"
            className="index-top-block-button"
            onClick={() => dispatch(setPage({ page: "watch-together-enter" }))}
          >
            Войти в совместный просмотр
          </button>
          <button
            type="button"
            className="index-top-block-button theme-switch"
            onClick={() => dispatch(setTheme(theme === "light" ? "dark" : "light"))}
          >
            {theme === "dark" ? "Темная" : "Светлая"}
          </button>
        </div>
      </div>
    </>
  );
}
