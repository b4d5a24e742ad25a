import React, { useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_animes_by_ids } from "../api/endpoints.js";
import { setCurrentAnime, setPage, setPageProps } from "../store/common_slice.js";
import { invite_link, parse_invite } from "./hub_rules.js";
import "./watch_together.css";

const HINT =
  "💡 Обратите внимание: функция совместного просмотра в ПК-приложении находится в стадии " +
  "бета-тестирования. Для более стабильной работы можете использовать эту функцию через сайт или " +
  "в приложении для Android.";
const EXAMPLE_INVITE = invite_link(5114, "3f2b8c1e-7a4d-4e9b-b6c2-9d0e5f1a2b3c");

// Takes an invite link and opens the watch-together page for its anime and hub.
export function WatchTogetherEnterPage() {
  const dispatch = useDispatch();
  const [text, set_text] = useState("");

  const enter = () => {
    const invite = parse_invite(text);
    if (!invite) return;
    fetch_animes_by_ids([invite.id])
      .then(({ data }) => {
        const anime = Array.isArray(data) ? data[0] : undefined;
        dispatch(setCurrentAnime(anime));
        dispatch(setPageProps({ id: anime ? Number(anime.id) : 0, hubId: invite.hub }));
        dispatch(setPage({ page: "watch-together" }));
      })
      .catch((error) => console.log("Ошибка входа в совместный просмотр:", error?.message ?? error));
  };

  return (
    <div className="index-block wt_enter_page">
      <h1 className="wt_enter_title">Войти в совместный просмотр</h1>
      <label className="wt_enter_label">
        <span>Код / ссылка</span>
        <input
          className="search_input wt_enter_input"
          placeholder={EXAMPLE_INVITE}
          value={text}
          onChange={(e) => set_text(e.target.value)}
        />
      </label>
      <button type="button" className="wt_enter_button" onClick={enter}>
        Войти
      </button>
      <p className="wt_enter_hint">{HINT}</p>
    </div>
  );
}
