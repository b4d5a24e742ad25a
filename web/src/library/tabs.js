// The library's tabs: the fixed ones, a separator, one per folder, and "+".
export const library_fixed_tabs = [
  { tab: "recently", text: "Недавно смотрели" },
  { tab: "history", text: "История" },
  { tab: "downloads", text: "Скачаное" },
];

export const FOLDER_PREFIX = "folder_";
export const EDIT_PREFIX = "edit_";
export const NEW_FOLDER_TAB = "new_folder";

export function library_tabs(sorted_folders) {
  return [
    ...library_fixed_tabs,
    {},
    ...sorted_folders.map((folder) => ({ tab: `${FOLDER_PREFIX}${folder.title}`, text: folder.title })),
    { tab: NEW_FOLDER_TAB, text: "+" },
  ];
}

// What a tab id shows: a fixed tab by name, a folder or its edit tab by title (only the first
// prefix is removed, so a folder named "folder_x" is still found).
export function tab_content(id) {
  if (id === "recently" || id === "history" || id === "downloads" || id === NEW_FOLDER_TAB) {
    return { kind: id };
  }
  if (id.startsWith(FOLDER_PREFIX)) return { kind: "folder", title: id.slice(FOLDER_PREFIX.length) };
  const edit = `${EDIT_PREFIX}${FOLDER_PREFIX}`;
  if (id.startsWith(edit)) return { kind: "edit", title: id.slice(edit.length) };
  return { kind: "none" };
}

// A right click on a folder tab opens its edit tab; on any other tab it does nothing.
export const edit_tab_for = (id) => (id.includes(FOLDER_PREFIX) ? `${EDIT_PREFIX}${id}` : null);
