import React, { useState } from "react";
import { get_manual_skip_seconds, write_manual_skip } from "../storage/stored_keys.js";
import { SettingEntry } from "./SettingEntry.jsx";
import { SettingInput } from "./SettingInput.jsx";
import { manual_skip_stored_value } from "./settings_rules.js";

// The field shows what the players will use whenever it holds 0 (at first, and once emptied);
// otherwise it shows what was typed, which is stored as it is.
export function ManualSkipSetting({ query }) {
  const [typed, setTyped] = useState("");
  const change = (text) => {
    const stored = manual_skip_stored_value(text);
    write_manual_skip(stored);
    setTyped(Number(stored) === 0 ? "" : text);
  };
  const shown = typed === "" ? String(get_manual_skip_seconds()) : typed;
  return (
    <SettingEntry id="manual_skip" query={query}>
      <div className="value-block">
        Количество секунд на которое будет перематывать кнопка для самостоятельной перемотки
        опенинга
      </div>
      <SettingInput
        type="number"
        placeholder="Введите кол-во секунд"
        min={10}
        max={300}
        step={5}
        value={shown}
        onText={change}
      />
    </SettingEntry>
  );
}
