import React from "react";
import { SearchHeading } from "../search/SearchPage.jsx";
import { FriendRequests } from "./FriendRequests.jsx";
import { FriendsList } from "./FriendsList.jsx";
import { use_user_search } from "./use_user_search.js";
import { level_tag, UserRow } from "./UserRow.jsx";
import "./friends.css";

// Finding users by name; with an empty search box, the friends and the received requests.
export function FriendsPage() {
  const { text, busy, results, schedule_user_search } = use_user_search();
  return (
    <div className="catalogue-page friends-page" data-page="friends">
      <input
        className="search_input"
        placeholder="Найти пользователя"
        value={text}
        onChange={(event) => schedule_user_search(event.target.value)}
      />
      {text !== "" ? (
        <div className="friends-search-results">
          <SearchHeading text={text} busy={busy} />
          {results.map((user) => (
            <UserRow key={user.id ?? user.username} user={user} line={level_tag(user)} />
          ))}
        </div>
      ) : (
        <div className="friends-block-split-page">
          <FriendsList />
          <FriendRequests />
        </div>
      )}
    </div>
  );
}
