import React, { useRef, useState } from "react";
import { useSelector } from "react-redux";
import { PlayerIcon } from "../playback/PlayerIcon.jsx";
import { PlayerView } from "../playback/PlayerView.jsx";
import { use_player } from "../playback/use_player.js";
import { selectPageProps, selectUserInfo } from "../store/common_slice.js";
import { invite_link } from "./hub_rules.js";
import { use_hub, use_hub_key } from "./use_hub.js";
import { use_own_state_reports } from "./use_own_state_reports.js";
import { HubChat } from "./HubChat.jsx";
import { HubMembers } from "./HubMembers.jsx";
import "./watch_together.css";

const log_key = (key, is_player_key) => {
  console.log("key", key);
  if (!is_player_key) console.log("Нажата клавиша", key);
};

// The player page's player, kept in step with the hub's owner, beside the hub's chat and members.
export function WatchTogetherPage({ events_socket }) {
  const pageProps = useSelector(selectPageProps);
  const user = useSelector(selectUserInfo);
  const chat_focus = useRef(false);
  const player = use_player({ events_slot: events_socket, keys_held: chat_focus, on_key: log_key });
  const { anime, episode, translation, model } = player;

  const [tab, set_tab] = useState("chat");
  const [chat_text, set_chat_text] = useState("");
  const chat_list = useRef(null);
  const { hub_key, get_hub_key } = use_hub_key(pageProps);

  // What the socket's listener and the report timer read when they run.
  const live = useRef({});
  live.current = { anime, episode, translation, episodes: player.episodesInfo, me: user?.username };

  const { hub, follower, messages, connection, send_chat } = use_hub({ get_hub_key, player, live, chat_list });
  const key = { anime_id: anime?.id, number: episode?.number, title: translation?.title };
  use_own_state_reports(key, { model, live, connection, get_hub_key });

  const send_chat_text = () => {
    if (send_chat(chat_text.trim())) set_chat_text("");
  };

  const copy_invite = () => {
    const link = invite_link(anime?.id ?? pageProps?.id ?? 0, get_hub_key());
    Promise.resolve()
      .then(() => globalThis.navigator.clipboard.writeText(link))
      .catch((error) => {
        console.log("Ошибка копирования приглашения:", error);
        window.alert("Ошибка!");
      });
  };

  const follower_row = follower ? (
    <div className="bottom_row_left">
      <div className="bottom_row_episodes bottom_row_part wt_owner_row">
        <PlayerIcon name="supervisor_account" />
        <span>{`Плеером управляет ${hub?.owner ?? "..."}`}</span>
      </div>
    </div>
  ) : undefined;

  const tab_class = (name) => (tab === name ? "wt_tabs_tab active" : "wt_tabs_tab");
  return (
    <div className="wt_page" data-hub={hub_key.current ?? ""}>
      <PlayerView player={player} extra_class="video_container_wt" bottom_row={follower_row} />
      <div className="wt_right_menu">
        <div className="wt_tabs">
          <button type="button" className={tab_class("chat")} onClick={() => set_tab("chat")}>
            Чат
          </button>
          <button
            type="button"
            className={tab_class("members")}
            onClick={() => {
              // The chat input goes away with its tab, and with it the keyboard.
              chat_focus.current = false;
              set_tab("members");
            }}
          >
            Участники
          </button>
        </div>
        {tab === "chat" ? (
          <HubChat
            messages={messages}
            list_ref={chat_list}
            text={chat_text}
            set_text={set_chat_text}
            set_focus={(focused) => {
              chat_focus.current = focused;
            }}
            send={send_chat_text}
          />
        ) : (
          <HubMembers hub={hub} on_copy_invite={copy_invite} />
        )}
      </div>
    </div>
  );
}
