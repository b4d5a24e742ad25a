import React, { useState } from "react";
import { AltConnectionSetting, DiscordSetting, SkipCategorySetting } from "./choice_settings.jsx";
import { FavouriteTranslationSetting } from "./FavouriteTranslationSetting.jsx";
import { ConnectionInfoSetting, VersionSetting } from "./info_settings.jsx";
import { ManualSkipSetting } from "./ManualSkipSetting.jsx";
import { PasswordSetting } from "./PasswordSetting.jsx";
import { normalise_query } from "./settings_rules.js";
import "./settings.css";

export function SettingsPage() {
  const [query, setQuery] = useState("");
  return (
    <div className="index-block catalogue-page settings-page">
      <input
        type="text"
        className="search_input"
        placeholder="Поиск по параметрам"
        value={query}
        onChange={(event) => setQuery(normalise_query(event.target.value))}
      />
      <VersionSetting query={query} />
      <ConnectionInfoSetting query={query} />
      <PasswordSetting query={query} />
      <DiscordSetting query={query} />
      <AltConnectionSetting query={query} />
      <SkipCategorySetting query={query} />
      <ManualSkipSetting query={query} />
      <FavouriteTranslationSetting query={query} />
    </div>
  );
}
