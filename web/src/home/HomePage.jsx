import React, { useEffect, useState } from "react";
import { update_discord_activity } from "../bridge/discord.js";
import { columns_for_width } from "../catalogue/layout.js";
import { web_origin_host } from "../config/hosts.js";
import { HomeUserPanel } from "./HomeUserPanel.jsx";
import { NowWatchingBlock, OngoingBlock, TopRatedBlock, UhdBlock } from "./home_blocks.jsx";
import "./home.css";

// The web origin's name without its port, as the activity shows it.
export const web_domain_name = web_origin_host.replace(/:\d+$/, "");

function use_window_width() {
  const [width, setWidth] = useState(1024);
  useEffect(() => {
    const measure = () => setWidth(window.innerWidth);
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);
  return width;
}

export function HomePage() {
  const width = use_window_width();
  useEffect(() => {
    update_discord_activity("Смотрит аниме в 4К", `на ${web_domain_name}`).catch(() => {});
  }, []);
  const columns = columns_for_width(width ?? 0);
  return (
    <div className="index-block catalogue-page">
      <HomeUserPanel />
      <NowWatchingBlock columnsCount={columns} />
      <UhdBlock columnsCount={columns} />
      <OngoingBlock columnsCount={columns} />
      <TopRatedBlock columnsCount={columns} />
    </div>
  );
}
