import React, { useCallback, useEffect, useState } from "react";
import { fetch_my_friends, fetch_presence } from "../../api/endpoints.js";
import { cache_users } from "../../catalogue/catalogue_cache.js";
import { format_short_date } from "../../catalogue/formatting.js";
import { Spinner } from "../../components/Spinner.jsx";
import { use_mounted } from "../../components/use_mounted.js";
import { FRIENDS_PAGE_SIZE, page_count } from "./friend_rules.js";
import { presence_text } from "./presence_text.js";
import { list_of, use_paged_list } from "./use_paged_list.js";
import { PageNumbers, UserRow } from "./UserRow.jsx";

const fetch_friends_page = (page) => fetch_my_friends(FRIENDS_PAGE_SIZE, page);
const friends_in = (reply) => list_of(reply?.content).map((entry) => entry.target).filter(Boolean);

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
// presence list is asked once per loaded page.
export function FriendsList() {
  const mounted = use_mounted();
  const [presence, setPresence] = useState([]);
  const on_loaded = useCallback(
    (reply) => {
      const friends = friends_in(reply);
      fetch_presence(friends.map((friend) => friend.username))
        .then((answer) => {
          if (mounted.current && Array.isArray(answer.data)) setPresence(answer.data);
        })
        .catch(() => {});
      cache_users(friends);
    },
    [mounted],
  );
  const { shown, reply, busy, load: load_friends_page } = use_paged_list(fetch_friends_page, on_loaded);
  useEffect(() => load_friends_page(0), [load_friends_page]);

  const entries = list_of(reply?.content).filter((entry) => entry.target);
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
