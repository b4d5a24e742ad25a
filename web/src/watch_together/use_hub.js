import { useCallback, useEffect, useRef, useState } from "react";
import { pause_video, play_video, seek_to } from "../playback/playback.js";
import { setCurrentEpisode, setCurrentTranslation } from "../store/common_slice.js";
import { chat_frame, checked_chat_message, checked_hub_info } from "./hub_frames.js";
import { add_chat_message, follow_owner_steps, new_hub_key } from "./hub_rules.js";
import { create_hub_socket } from "./hub_socket.js";

// The hub the page opened with: the invited one, else a new key; fixed for the page's life.
export function use_hub_key(pageProps) {
  const hub_key = useRef(null);
  const get_hub_key = useCallback(() => {
    if (hub_key.current === null) {
      const invited = pageProps?.hubId;
      hub_key.current = typeof invited === "string" && invited !== "" ? invited : new_hub_key();
    }
    return hub_key.current;
  }, [pageProps]);
  return { hub_key, get_hub_key };
}

// One hub connection for the page's whole life: the hub's state (its owner's playback is
// followed by everyone else), its chat, and sending chat texts. `live` (a ref) holds what the
// listener reads when a frame arrives: { episode, translation, episodes, me }.
export function use_hub({ get_hub_key, player, live, chat_list }) {
  const { dispatch, model, ops } = player;
  const [hub, set_hub] = useState(null);
  const [follower, set_follower] = useState(true);
  const [messages, set_messages] = useState([]);
  const socket = useRef(null);
  // The hub state before the one being followed: an owner's report that has not changed since
  // is followed only while the owner is paused (follow_owner_steps).
  const previous_info = useRef(null);

  const follow_owner = useCallback(
    (info) => {
      const previous = previous_info.current;
      previous_info.current = info;
      // The element's own state, not the player's copy of it: a play() that has not started yet
      // (a source switch, a buffer reset under load) leaves the copy at "paused" while the
      // element plays, and an owner's pause would then be taken as already followed.
      const element = ops.video.current;
      const time = element ? element.currentTime : model.live.time;
      const paused = element ? element.paused : model.live.paused;
      const { episode: e, translation: t, episodes, me } = live.current;
      const steps = follow_owner_steps(info, me, { time, paused, episode: e, translation: t, episodes }, previous);
      if (steps.seek !== undefined) seek_to(ops, steps.seek);
      if (steps.play === true) play_video(ops);
      if (steps.play === false) pause_video(ops);
      if (steps.episode) dispatch(setCurrentEpisode(steps.episode));
      if (steps.translation) dispatch(setCurrentTranslation(steps.translation));
    },
    [dispatch, model, ops, live],
  );

  useEffect(() => {
    // Server frames are outside input: a value the page cannot show is logged and dropped.
    const dropped = (what) => console.log("Кадр хаба не подходит, отброшен:", what);
    const on_hub_info = (value) => {
      const info = checked_hub_info(value);
      if (!info) {
        dropped(value);
        return;
      }
      if (info.users.length !== value.users.length) dropped(value.users);
      set_hub(info);
      set_follower(live.current.me !== info.owner);
      follow_owner(info);
    };
    const on_hub_message = (value) => {
      const message = checked_chat_message(value);
      if (!message) {
        dropped(value);
        return;
      }
      set_messages((list) => add_chat_message(list, message));
      if (chat_list.current) chat_list.current.scrollTop = 9999;
    };
    const on_frame = ({ key, value }) => {
      if (key === "hub_info") on_hub_info(value);
      else if (key === "hub_message") on_hub_message(value);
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
  }, [messages, chat_list]);

  // The open connection, or null.
  const connection = useCallback(() => socket.current?.slot.current ?? null, []);

  const send_chat = useCallback(
    (text) => {
      const open = connection();
      if (text === "" || !open) return false;
      open.send(chat_frame(get_hub_key(), text)).catch(() => {});
      return true;
    },
    [connection, get_hub_key],
  );

  return { hub, follower, messages, connection, send_chat };
}
