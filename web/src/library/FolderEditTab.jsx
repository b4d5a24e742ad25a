import React, { useState } from "react";
import { delete_folder, rename_folder } from "../api/endpoints.js";
import { FolderNameField } from "./FolderNameField.jsx";
import { TabHeading } from "./TabHeading.jsx";

// Each operation ends with the web view's alert; the tabs stay as they are until the library is
// opened again.
async function report(request) {
  try {
    await request();
    window.alert("Успех!");
  } catch {
    window.alert("Ошибка!");
  }
}

export function FolderEditTab({ title }) {
  const [name, setName] = useState("");
  return (
    <>
      <TabHeading text={`${title} (редактирование)`} />
      <div className="index-block-content folders-settings-block-content">
        <FolderNameField
          title="Новое название"
          name={name}
          setName={setName}
          action="Применить"
          onAction={() => report(() => rename_folder(title, name))}
        />
        <div className="folders_edit_el">
          <div className="folders_edit_title">Прочие действия</div>
          <div className="horizontal_buttons">
            <button type="button" onClick={() => report(() => delete_folder(title, true))}>
              Очистить папку
            </button>
            <button type="button" onClick={() => report(() => delete_folder(title, false))}>
              Удалить папку
            </button>
          </div>
        </div>
      </div>
    </>
  );
}
