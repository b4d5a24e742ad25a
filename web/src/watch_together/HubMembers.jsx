import React from "react";
import { format_clock } from "../catalogue/formatting.js";
import { member_watch_text } from "./hub_rules.js";

// The hub's members in the service's order, each with what it plays, and the invite button.
export function HubMembers({ hub, on_copy_invite }) {
  const users = Array.isArray(hub?.users) ? hub.users : [];
  return (
    <div className="wt_members">
      {users.map((user, index) => {
        const data = user?.watch_data ?? {};
        return (
          <div className="wt_member" key={`${user?.username}-${index}`} data-username={user?.username}>
            {user?.username === hub?.owner && <span className="wt_member_owner">Создатель</span>}
            <div className="wt_member_name">{`${user?.username} ${format_clock(data.time ?? 0)}`}</div>
            <div className="wt_member_watch">{member_watch_text(data)}</div>
          </div>
        );
      })}
      <button type="button" className="wt_invite_button" onClick={on_copy_invite}>
        Скопировать приглашение
      </button>
    </div>
  );
}
