import React, { useState } from "react";
import {
  read_alt_connection,
  read_discord_disabled,
  read_skip_category,
  write_alt_connection,
  write_discord_disabled,
  write_skip_category,
} from "../storage/stored_keys.js";
import { ChoiceButtons, SettingEntry } from "./SettingEntry.jsx";
import {
  ALT_CONNECTION_CHOICES,
  SKIP_CATEGORY_CHOICES,
  alt_connection_label,
  alt_connection_value,
  discord_enabled,
  discord_stored_value,
  on_off_label,
  skip_category_label,
  skip_category_value,
} from "./settings_rules.js";

// A stored setting read once when the entry mounts; `store` writes it and shows the new value.
function use_stored(read_stored, write_stored, read) {
  const [value, setValue] = useState(() => read(read_stored()));
  const store = (stored) => {
    write_stored(stored);
    setValue(read(stored));
  };
  return [value, store];
}

export function DiscordSetting({ query }) {
  const [enabled, store] = use_stored(
    read_discord_disabled,
    write_discord_disabled,
    discord_enabled,
  );
  return (
    <SettingEntry id="discord" query={query}>
      <div className="value-block">{`Текущее значение: ${on_off_label(enabled)}`}</div>
      <button
        type="button"
        className="settings-value-button"
        onClick={() => store(discord_stored_value(!enabled))}
      >
        {enabled ? "Выключить" : "Включить"}
      </button>
    </SettingEntry>
  );
}

const ALT_CONNECTION_TEXT =
  "Если включено, то в плеере будет использоваться альтернативное соединение. Используйте если " +
  "испытываете проблемы с воспроизведением видео. Текущее значение: ";

export function AltConnectionSetting({ query }) {
  const [value, store] = use_stored(
    read_alt_connection,
    write_alt_connection,
    alt_connection_value,
  );
  return (
    <SettingEntry id="alt_connection" query={query}>
      <div className="value-block">{ALT_CONNECTION_TEXT + alt_connection_label(value)}</div>
      <ChoiceButtons choices={ALT_CONNECTION_CHOICES} onChoose={store} />
    </SettingEntry>
  );
}

export function SkipCategorySetting({ query }) {
  const [value, store] = use_stored(read_skip_category, write_skip_category, skip_category_value);
  return (
    <SettingEntry id="skip_category" query={query}>
      <div className="value-block">{`Текущее значение: ${skip_category_label(value)}`}</div>
      <ChoiceButtons choices={SKIP_CATEGORY_CHOICES} onChoose={store} />
    </SettingEntry>
  );
}
