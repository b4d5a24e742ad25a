import React, { useState } from "react";
import { useDispatch, useSelector } from "react-redux";
import { clear_tokens } from "../storage/tokens.js";
import { css_image } from "../catalogue/css_image.js";
import { Icon } from "../components/Icon.jsx";
import { pressable } from "../components/pressable.js";
import { selectCurrentPage, selectUserInfo, setPage, setUserInfo } from "../store/common_slice.js";
import { open_page } from "../store/navigation.js";
import { user_avatar_url } from "../users/user_images.js";

const NAVIGATION_BUTTONS = [
  { label: "Поиск", icon: "search", page: "search" },
  { label: "Главная", icon: "home", page: "index" },
  { label: "Библиотека", icon: "bookmark", page: "my" },
  { label: "Друзья", icon: "group_search", page: "friends" },
];

const PAGES_WITHOUT_SIDEBAR = new Set(["player", "watch-together"]);

// Whether focus that just arrived came from the keyboard. A click also focuses a button, but
// only the keyboard should hold the bar open once the pointer has left it.
function keyboard_focus(element) {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}

export function NavigationSidebar() {
  const dispatch = useDispatch();
  const page = useSelector(selectCurrentPage);
  const user = useSelector(selectUserInfo);
  const [pointer_over, setPointerOver] = useState(false);
  const [keyboard_inside, setKeyboardInside] = useState(false);
  if (PAGES_WITHOUT_SIDEBAR.has(page)) return null;
  // Keyboard focus opens the bar as the pointer does, so that Tab reaches the user box.
  const hover = pointer_over || keyboard_inside;
  const hover_class = hover ? " hover" : "";
  const username = user?.username ?? "";

  const open_for_user = (target) => (event) => {
    event.stopPropagation();
    dispatch(open_page(target, { username }));
  };
  const logout = (event) => {
    event.stopPropagation();
    clear_tokens();
    dispatch(setUserInfo(undefined));
  };

  // The user box is always laid out and only hidden while the bar is folded: if it appeared
  // only on hover, the middle group, centred between the first and last, would move up by
  // half its height under the pointer and a click would land on the entry above.
  return (
    <nav
      className={`navigation${hover_class}`}
      onMouseEnter={() => setPointerOver(true)}
      onMouseLeave={() => setPointerOver(false)}
      onFocus={(event) => setKeyboardInside(keyboard_focus(event.target))}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setKeyboardInside(false);
      }}
    >
      <div className="navigation-group" />
      <div className={`navigation-group navigation-middle${hover_class}`}>
        {NAVIGATION_BUTTONS.map((button) => (
          <button
            type="button"
            key={button.page}
            className={`navigation-button${page === button.page ? " active" : ""}`}
            onClick={() => dispatch(setPage({ page: button.page }))}
          >
            <Icon name={button.icon} />
            <span className={`navigation-label closed_no_display${hover_class}`}>{button.label}</span>
          </button>
        ))}
      </div>
      <div className="navigation-group">
        <div
          className={`navigation-user${hover_class}`}
          aria-hidden={!hover}
          {...pressable(() => dispatch(open_page("profile", { username })))}
        >
          <div
            className="navigation-avatar"
            style={{ backgroundImage: css_image(user_avatar_url(username)) }}
          />
          <div className={`navigation-user-text closed_no_display${hover_class}`}>
            <div className="navigation-username">{username}</div>
            <div className="navigation-level">{`${user?.level ?? 0} уровень`}</div>
          </div>
          <button
            type="button"
            className="navigation-user-control"
            aria-label="Настройки"
            onClick={open_for_user("settings")}
          >
            <Icon name="settings" />
          </button>
          <button
            type="button"
            className="navigation-user-control navigation-logout"
            aria-label="Выйти"
            onClick={logout}
          >
            <Icon name="logout" />
          </button>
        </div>
      </div>
    </nav>
  );
}
