import React, { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useDispatch, useSelector } from "react-redux";
import { fetch_external_player_link, save_episode_progress } from "../api/endpoints.js";
import { toggle_fullscreen } from "../bridge/fullscreen.js";
import { pressable } from "../components/pressable.js";
import { selectCurrentAnime, selectFullscreen } from "../store/common_slice.js";
import {
  apply_frame_message,
  frame_origin,
  INITIAL_FRAME_PLAYBACK,
  progress_of,
} from "./frame_messages.js";
import "./external_player.css";

export const PROGRESS_SAVE_MS = 14100;
// The outside player runs its scripts at its own origin and may go full screen; it may not
// navigate our window, open others or submit forms.
export const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-presentation";

// The outside service's player in a frame. It picks episodes itself and tells us over window
// messages what it plays; we only save the progress from them.
export function ExternalPlayerPage() {
  const dispatch = useDispatch();
  const anime = useSelector(selectCurrentAnime);
  const fullscreen = useSelector(selectFullscreen);
  const [address, set_address] = useState("");
  const origin = useRef(null);
  origin.current = address ? frame_origin(address) : null;
  const playback = useRef(null);
  playback.current ??= INITIAL_FRAME_PLAYBACK();
  const anime_ref = useRef(anime);
  anime_ref.current = anime;

  const anime_id = anime?.id;
  useEffect(() => {
    if (anime_id === undefined || anime_id === null) return undefined;
    let current = true;
    fetch_external_player_link(anime_id)
      .then(({ data }) => {
        const link = String(data ?? "").trim();
        if (current && frame_origin(link)) set_address(link);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [anime_id]);

  useEffect(() => {
    const on_message = (event) => {
      if (!origin.current || event.origin !== origin.current) return;
      apply_frame_message(playback.current, event.data);
    };
    window.addEventListener("message", on_message);
    return () => window.removeEventListener("message", on_message);
  }, []);

  useEffect(() => {
    const timer = setInterval(() => {
      if (!(playback.current.time > 0)) return;
      save_episode_progress(progress_of(anime_ref.current, playback.current)).catch(() => {});
    }, PROGRESS_SAVE_MS);
    return () => clearInterval(timer);
  }, [anime_id]);

  const frame_style = fullscreen
    ? { top: 0, height: "100vh" }
    : { top: 28, height: "calc(100vh - 28px)" };
  // Drawn at the document's top level: the frame spans the whole window, over the sidebar, and
  // stays under the title bar.
  return createPortal(
    <div className="iframe_player_page">
      {address && (
        <iframe
          className="iframe_player"
          src={address}
          title="Kodik"
          sandbox={FRAME_SANDBOX}
          allow="fullscreen"
          allowFullScreen
          frameBorder="0"
          style={frame_style}
        />
      )}
      <div className="iframe_player_overlay" style={frame_style}>
        <div
          className="iframe_player_overlay_fullscreen"
          aria-label="Полноэкранный режим"
          {...pressable(() => toggle_fullscreen(dispatch, fullscreen))}
        />
      </div>
    </div>,
    document.body,
  );
}
