import React, { useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_folder } from "../../api/endpoints.js";
import { setPage } from "../../store/common_slice.js";
import { TabHeading } from "./TabHeading.jsx";

export function NewFolderTab() {
  const dispatch = useDispatch();
  const [name, setName] = useState("");
  // Asking for a folder creates it; the library is then shown anew with the new tab.
  const create = () =>
    fetch_folder(name).then(
      () => dispatch(setPage({ page: "my" })),
      () => window.alert("Ошибка!"),
    );
  return (
    <>
      <TabHeading text="Новая папка" />
      <div className="index-block-content folders-settings-block-content">
        <div className="folders_edit_el">
          <div className="folders_edit_title">Название папки</div>
          <div className="folders_edit_row">
            <input
              className="settings-value-input search_input"
              type="text"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
            <button type="button" onClick={create}>
              Создать
            </button>
          </div>
        </div>
      </div>
    </>
  );
}
