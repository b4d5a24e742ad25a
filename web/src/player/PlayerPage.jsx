import React from "react";
import { PlayerView } from "../playback/PlayerView.jsx";
import { use_player } from "../playback/use_player.js";

export { PROGRESS_SAVE_MS, discord_details } from "../playback/use_player.js";

// Plays the episodes of the current anime with our own controls over the video.
export function PlayerPage({ wsRef, events_socket }) {
  const player = use_player({ events_slot: wsRef ?? events_socket });
  return <PlayerView player={player} />;
}
