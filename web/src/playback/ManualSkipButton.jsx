import React, { useState } from "react";
import { pressable } from "../components/pressable.js";
import { get_manual_skip_seconds } from "../storage/stored_keys.js";
import { PlayerIcon } from "./PlayerIcon.jsx";

export function ManualSkipButton({ seek, time }) {
  const [seconds] = useState(() => get_manual_skip_seconds());
  return (
    <div className="bottom_row_episodes bottom_row_part no350" {...pressable(() => seek(time + seconds))}>
      <PlayerIcon name="fast_forward" />
      <span>{`+${seconds} (сек)`}</span>
    </div>
  );
}
