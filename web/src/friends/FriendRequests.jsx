import React, { useCallback, useEffect, useState } from "react";
import { useSelector } from "react-redux";
import { fetch_friend_counts, fetch_received_friend_requests } from "../api/endpoints.js";
import { cache_users } from "../catalogue/catalogue_cache.js";
import { Spinner } from "../components/Spinner.jsx";
import { selectUserInfo } from "../store/common_slice.js";
import { friend_counts, friend_requests } from "../users/user_replies.js";
import { use_latest_request } from "../util/latest_request.js";
import { AcceptRequestButton } from "./AcceptRequestButton.jsx";
import { page_count } from "./friend_rules.js";
import { content_or_failure, use_paged_list } from "./use_paged_list.js";
import { level_tag, PageNumbers, UserRow } from "./UserRow.jsx";

const is_empty = (value) => !value || Object.keys(value).length === 0;

const fetch_requests_page = (page) =>
  fetch_received_friend_requests(page).then(content_or_failure(friend_requests));

// Friend requests the signed-in user has received, five a page; the page count comes from the
// user's request count, asked again on every change of the user: the count asked last is shown.
export function FriendRequests() {
  const count_request = use_latest_request();
  const user = useSelector(selectUserInfo);
  const [count, setCount] = useState(0);
  const on_loaded = useCallback((requests) => {
    cache_users(requests.map((request) => request.sender));
  }, []);
  const { shown, reply, busy, load: load_requests_page } = use_paged_list(fetch_requests_page, on_loaded);

  useEffect(() => {
    if (is_empty(user)) return;
    const current = count_request.start();
    fetch_friend_counts(user.username)
      .then((answer) => {
        const requests = friend_counts(answer.data)?.requests;
        if (current() && requests !== undefined) setCount(requests);
      })
      .catch(() => {});
    load_requests_page(0);
  }, [user, load_requests_page, count_request]);

  const requests = reply ?? [];
  return (
    <div className="friends-block">
      <div className="friends-block-title">
        {"Заявки в друзья "}
        <span className="friends-title-count">{`(${count})`}</span>
      </div>
      {busy ? (
        <Spinner />
      ) : (
        requests.map((request) => (
          <UserRow key={request.id ?? request.sender.username} user={request.sender} line={level_tag(request.sender)}>
            <AcceptRequestButton request={request} />
          </UserRow>
        ))
      )}
      <PageNumbers count={page_count(count)} shown={shown} onPick={load_requests_page} />
    </div>
  );
}
