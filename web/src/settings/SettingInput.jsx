import React from "react";

// A text field of an entry; `onText` gets what the field holds after each change.
export function SettingInput({ onText, ...field }) {
  return (
    <input
      className="settings-value-input search_input"
      onChange={(event) => onText(event.target.value)}
      {...field}
    />
  );
}
