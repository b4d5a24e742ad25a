import React from "react";
import { HighlightedText } from "./HighlightedText.jsx";
import { SETTING_ENTRIES, entry_shown } from "./settings_rules.js";

const ENTRY_BY_ID = Object.fromEntries(SETTING_ENTRIES.map((entry) => [entry.id, entry]));

// One entry's frame: hidden unless the query matches its search text, then its marked title and
// its own content.
export function SettingEntry({ id, query, children }) {
  const entry = ENTRY_BY_ID[id];
  if (!entry_shown(entry.search, query)) return null;
  return (
    <div className="settings-setting" data-setting={id}>
      <div className="index-page-block-title search-page-block-title settings-setting-title">
        <HighlightedText text={entry.title} query={query} className="queried-setting" />
      </div>
      {children}
    </div>
  );
}

// A row of buttons, each storing its value.
export function ChoiceButtons({ choices, onChoose }) {
  return (
    <div className="settings-horizontal-buttons">
      {choices.map((choice) => (
        <button
          type="button"
          key={choice.label}
          className="settings-value-button"
          onClick={() => onChoose(choice.stored)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
