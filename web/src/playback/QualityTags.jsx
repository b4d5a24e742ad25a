import React from "react";
import { PlayerIcon } from "./PlayerIcon.jsx";

// The small marks of the episode and translation lists.
export function ResolutionTag({ qualities }) {
  const has = (q) => qualities.some((entry) => Number(entry?.quality) === q);
  return (
    <>
      {has(2160) && (
        <span className="episode_tag" style={{ background: "rgb(255,124,152)", color: "black" }}>
          4K
        </span>
      )}
      {has(1080) && (
        <span className="episode_tag" style={{ background: "rgba(248,178,193,0.47)", color: "#eee" }}>
          1080p
        </span>
      )}
    </>
  );
}

export function DoneMark() {
  return (
    <span className="episode_done" style={{ background: "#05ad61" }}>
      <PlayerIcon name="download_done" />
    </span>
  );
}
