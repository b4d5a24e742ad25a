import React from "react";

// The titled name input with its action button, as the folder creation and renaming tabs show it.
export function FolderNameField({ title, name, setName, action, onAction }) {
  return (
    <div className="folders_edit_el">
      <div className="folders_edit_title">{title}</div>
      <div className="folders_edit_row">
        <input
          className="settings-value-input search_input"
          type="text"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <button type="button" onClick={onAction}>
          {action}
        </button>
      </div>
    </div>
  );
}
