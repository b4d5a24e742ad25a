import React, { useCallback, useEffect, useState } from "react";
import { useSelector } from "react-redux";
import { fetch_friend_counts, fetch_received_friend_requests } from "../../api/endpoints.js";
import { cache_users } from "../../catalogue/catalogue_cache.js";
import { Spinner } from "../../components/Spinner.jsx";
import { use_mounted } from "../../components/use_mounted.js";
import { selectUserInfo } from "../../store/common_slice.js";
import { AcceptRequestButton } from "./AcceptRequestButton.jsx";
import { page_count } from "./friend_rules.js";
import { list_of, use_paged_list } from "./use_paged_list.js";
import { level_tag, PageNumbers, UserRow } from "./UserRow.jsx";

const is_empty = (value) => !value || Object.keys(value).length === 0;

// Friend requests the signed-in user has received, five a page; the page count comes from the
// user's request count.
export function FriendRequests() {
  const mounted = use_mounted();
  const user = useSelector(selectUserInfo);
  const [count, setCount] = useState(0);
  const on_loaded = useCallback((reply) => {
    cache_users(list_of(reply).map((request) => request.sender).filter(Boolean));
  }, []);
  const { shown, reply, busy, load: load_requests_page } = use_paged_list(fetch_received_friend_requests, on_loaded);

  useEffect(() => {
    if (is_empty(user)) return;
    fetch_friend_counts(user.username)
      .then((answer) => {
        const requests = Number(answer.data?.requests);
        if (mounted.current && Number.isFinite(requests)) setCount(requests);
      })
      .catch(() => {});
    load_requests_page(0);
  }, [user, load_requests_page, mounted]);

  const requests = list_of(reply).filter((request) => request.sender);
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
