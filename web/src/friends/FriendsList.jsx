import React, { useCallback, useEffect, useState } from "react";
import { fetch_my_friends, fetch_presence } from "../api/endpoints.js";
import { cache_users } from "../catalogue/catalogue_cache.js";
import { format_short_date } from "../catalogue/formatting.js";
import { Spinner } from "../components/Spinner.jsx";
import { friends_page, presence_list } from "../users/user_replies.js";
import { use_latest_request } from "../util/latest_request.js";
import { FRIENDS_PAGE_SIZE, page_count } from "./friend_rules.js";
import { presence_text } from "../users/presence_text.js";
import { content_or_failure, use_paged_list } from "./use_paged_list.js";
import { PageNumbers, UserRow } from "./UserRow.jsx";

const fetch_friends_page = (page) =>
  fetch_my_friends(FRIENDS_PAGE_SIZE, page).then(content_or_failure(friends_page));

function FriendLine({ entry, presence }) {
  const text = presence_text(presence, entry.target.username);
  if (text !== "") return <div className="friends-block-element-main-info-plays">{text}</div>;
  return (
    <div className="friends-block-element-main-info-since">
      {`в друзьях с ${format_short_date(entry.createdDate)}`}
    </div>
  );
}

// The signed-in user's friends, five a page, each with what the friend is watching now. The
// presence list is asked once per loaded page; only the list of the page loaded last is taken.
export function FriendsList() {
  const presence_request = use_latest_request();
  const [presence, setPresence] = useState([]);
  const on_loaded = useCallback(
    (page) => {
      const friends = page.content.map((entry) => entry.target);
      const current = presence_request.start();
      fetch_presence(friends.map((friend) => friend.username))
        .then((answer) => {
          const list = presence_list(answer.data);
          if (current() && list !== null) setPresence(list);
        })
        .catch(() => {});
      cache_users(friends);
    },
    [presence_request],
  );
  const { shown, reply, busy, load: load_friends_page } = use_paged_list(fetch_friends_page, on_loaded);
  useEffect(() => load_friends_page(0), [load_friends_page]);

  const entries = reply?.content ?? [];
  return (
    <div className="friends-block">
      <div className="friends-block-title">
        {"Друзья "}
        <span className="friends-title-count">{`(${reply?.count ?? 0})`}</span>
      </div>
      {busy ? (
        <Spinner />
      ) : (
        entries.map((entry) => (
          <UserRow
            key={entry.target.id ?? entry.target.username}
            user={entry.target}
            line={<FriendLine entry={entry} presence={presence} />}
          />
        ))
      )}
      <PageNumbers count={page_count(reply?.count)} shown={shown} onPick={load_friends_page} />
    </div>
  );
}
