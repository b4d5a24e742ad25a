import React, { useCallback, useEffect, useRef, useState } from "react";
import { useSelector } from "react-redux";
import { PlayerIcon } from "../../player/PlayerIcon.jsx";
import { PlayerView } from "../../player/PlayerView.jsx";
import { pause_video, play_video, seek_to } from "../../player/playback.js";
import { use_player } from "../../player/use_player.js";
import {
  selectPageProps,
  selectUserInfo,
  setCurrentEpisode,
  setCurrentTranslation,
} from "../../store/common_slice.js";
import {
  OWN_STATE_MS,
  add_chat_message,
  chat_frame,
  follow_owner_steps,
  invite_link,
  new_hub_key,
  own_state_frame,
} from "../../watch_together/hub_rules.js";
import { create_hub_socket } from "../../watch_together/hub_socket.js";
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
  const { dispatch, anime, episode, translation, model, ops } = player;

  const [hub, set_hub] = useState(null);
  const [follower, set_follower] = useState(true);
  const [messages, set_messages] = useState([]);
  const [tab, set_tab] = useState("chat");
  const [chat_text, set_chat_text] = useState("");
  const chat_list = useRef(null);
  const socket = useRef(null);

  const hub_key = useRef(null);
  const get_hub_key = useCallback(() => {
    if (hub_key.current === null) {
      const invited = pageProps?.hubId;
      hub_key.current = typeof invited === "string" && invited !== "" ? invited : new_hub_key();
    }
    return hub_key.current;
  }, [pageProps]);

  // What the socket's listener and the report timer read when they run.
  const live = useRef({});
  live.current = { anime, episode, translation, episodes: player.episodesInfo, me: user?.username };

  const follow_owner = useCallback(
    (info) => {
      const { time, paused } = model.live;
      const { episode: e, translation: t, episodes, me } = live.current;
      const steps = follow_owner_steps(info, me, { time, paused, episode: e, translation: t, episodes });
      if (steps.seek !== undefined) seek_to(ops, steps.seek);
      if (steps.play === true) play_video(ops);
      if (steps.play === false) pause_video(ops);
      if (steps.episode) dispatch(setCurrentEpisode(steps.episode));
      if (steps.translation) dispatch(setCurrentTranslation(steps.translation));
    },
    [dispatch, model, ops],
  );

  // One hub connection for the page's whole life.
  useEffect(() => {
    const on_frame = ({ key, value }) => {
      if (key === "hub_info") {
        set_hub(value);
        set_follower(live.current.me !== value?.owner);
        follow_owner(value);
      } else if (key === "hub_message") {
        set_messages((list) => add_chat_message(list, value));
        if (chat_list.current) chat_list.current.scrollTop = 9999;
      }
    };
    const hub_socket = create_hub_socket({ hub_key: get_hub_key(), on_frame });
    socket.current = hub_socket;
    hub_socket.connect_hub_socket(false);
    return () => hub_socket.close();
    // The page keeps the hub it opened with.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // After a render that added a message, the list shows its end.
  useEffect(() => {
    if (chat_list.current) chat_list.current.scrollTop = 9999;
  }, [messages]);

  // Own playback, reported every second once it has started; counted afresh per episode.
  const anime_id = anime?.id;
  const number = episode?.number;
  const title = translation?.title;
  useEffect(() => {
    const timer = setInterval(() => {
      const connection = socket.current?.slot.current;
      const { time, paused } = model.live;
      if (!connection || !(time > 0)) return;
      const { anime: a, episode: e, translation: t } = live.current;
      connection
        .send(own_state_frame(get_hub_key(), { paused, time, episode: e, anime: a, translation: t }))
        .catch(() => {});
    }, OWN_STATE_MS);
    return () => clearInterval(timer);
  }, [anime_id, number, title, model, get_hub_key]);

  const send_chat_text = () => {
    const text = chat_text.trim();
    const connection = socket.current?.slot.current;
    if (text === "" || !connection) return;
    set_chat_text("");
    connection.send(chat_frame(get_hub_key(), text)).catch(() => {});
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
