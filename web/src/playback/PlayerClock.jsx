import React from "react";
import { useSelector } from "react-redux";
import { pressable } from "../components/pressable.js";
import { web_origin_host } from "../config/hosts.js";
import { selectCurrentAnime, selectCurrentEpisode } from "../store/common_slice.js";
import { format_clock } from "./clock.js";

const known = (value) => typeof value === "number" && !Number.isNaN(value) && value !== 0;

// The text copied by a click on the clock.
export function moment_text({ time, duration, anime, episode }) {
  return [
    `Момент: ${format_clock(Math.round(time))} / ${format_clock(Math.round(duration))}`,
    `Аниме: ${anime?.titles?.russian}`,
    `Эпизод: ${episode?.number}`,
    `Смотри на ${web_origin_host.split(":")[0]}`,
  ].join("\n");
}

export function PlayerClock({ time, duration, buff }) {
  const anime = useSelector(selectCurrentAnime);
  const episode = useSelector(selectCurrentEpisode);
  const loading = !known(time) || !known(duration) || buff;

  const copy = () => {
    try {
      const text = moment_text({ time, duration, anime, episode });
      Promise.resolve(globalThis.navigator.clipboard.writeText(text)).catch((error) => {
        if (error?.name !== "NotAllowedError") console.log("Ошибка копирования:", error);
      });
    } catch (error) {
      console.log("Ошибка копирования:", error);
    }
  };

  if (loading) {
    return (
      <p className="time_time" {...pressable(copy)}>
        загрузка...
      </p>
    );
  }
  return (
    <p className="time_time" {...pressable(copy)}>
      <span className="time_time_current">{format_clock(Math.round(time))}</span>
      <span className="time_time_div">/</span>
      <span className="time_time_duration">{format_clock(Math.round(duration))}</span>
    </p>
  );
}
