// The user's folder rules, shared by the anime page and the library.
export const FOLLOW_FOLDER = "Отслеживаемое";
export const fixed_folder_titles = ["Буду смотреть", "Просмотрено", "Заброшено", FOLLOW_FOLDER];

const created_ms = (folder) => {
  const ms = Date.parse(folder?.createdDate);
  return Number.isNaN(ms) ? 0 : ms;
};

// Fixed folders first, in their own order; the user's other folders after them, newest first.
export function sort_folders(folders) {
  return folders.sort((a, b) => {
    const a_fixed = fixed_folder_titles.indexOf(a?.title);
    const b_fixed = fixed_folder_titles.indexOf(b?.title);
    if (a_fixed >= 0 && b_fixed >= 0) return a_fixed - b_fixed;
    if (a_fixed >= 0) return -1;
    if (b_fixed >= 0) return 1;
    return created_ms(b) - created_ms(a);
  });
}
