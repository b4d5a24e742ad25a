import React from "react";
import { useDispatch } from "react-redux";
import { css_image } from "../catalogue/css_image.js";
import { pressable } from "../components/pressable.js";
import { open_page } from "../store/navigation.js";
import { user_avatar_url } from "../users/user_images.js";

export const level_tag = (user) => (
  <span className="friends-level-tag">{`${user?.level ?? 0} уровень`}</span>
);

// One user of a list: avatar, name, a line below it and optional controls; a click opens the
// user's profile.
export function UserRow({ user, line, children }) {
  const dispatch = useDispatch();
  const username = user?.username ?? "";
  return (
    <div
      className="friends-block-element"
      data-username={username}
      {...pressable(() => dispatch(open_page("profile", { username })))}
    >
      <div className="friends-block-element-avatar" style={{ backgroundImage: css_image(user_avatar_url(username)) }} />
      <div className="friends-block-element-main-info">
        <div className="friends-block-element-main-info-name">{username}</div>
        {line}
      </div>
      {children}
    </div>
  );
}

// One number per page, labelled from 1; the page shown is marked.
export function PageNumbers({ count, shown, onPick }) {
  if (count <= 0) return null;
  return (
    <div className="pages-list">
      {Array.from({ length: count }, (_, index) => (
        <button
          type="button"
          key={index}
          className={`pages-list-page${index === shown ? " active" : ""}`}
          onClick={() => onPick(index)}
        >
          {index + 1}
        </button>
      ))}
    </div>
  );
}
