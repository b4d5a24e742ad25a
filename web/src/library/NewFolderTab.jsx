import React, { useState } from "react";
import { useDispatch } from "react-redux";
import { fetch_folder } from "../api/endpoints.js";
import { setPage } from "../store/common_slice.js";
import { FolderNameField } from "./FolderNameField.jsx";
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
        <FolderNameField title="Название папки" name={name} setName={setName} action="Создать" onAction={create} />
      </div>
    </>
  );
}
