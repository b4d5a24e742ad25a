import React, { useEffect, useState } from "react";
import { read_favourite_translation, write_favourite_translation } from "../storage/stored_keys.js";
import { SettingEntry } from "./SettingEntry.jsx";
import { SettingInput } from "./SettingInput.jsx";
import { translation_suggestions } from "./settings_rules.js";
import { translation_names } from "./translation_names.js";

export function FavouriteTranslationSetting({ query }) {
  const [text, setText] = useState("");
  // An empty field shows the stored choice again, at first and whenever the page's query changes.
  useEffect(() => {
    setText((current) => (current === "" ? read_favourite_translation() : current));
  }, [query]);
  const choose = (name) => {
    setText(name);
    write_favourite_translation(name);
  };
  return (
    <SettingEntry id="favourite_translation" query={query}>
      <div className="value-block">
        Если вы укажите свою любимую озвучку, то плеер станет ее выбирать автоматически
      </div>
      <SettingInput type="text" placeholder="Начните писать" value={text} onText={choose} />
      {text !== "" && (
        <div className="settings-horizontal-buttons settings-suggestions">
          {translation_suggestions(text, translation_names).map((name) => (
            <button
              type="button"
              key={name}
              className="settings-value-button"
              onClick={() => choose(name)}
            >
              {name}
            </button>
          ))}
        </div>
      )}
    </SettingEntry>
  );
}
