// A task's identity. Titles are cut by UTF-16 code units, as the rest of the interface counts.
const TITLE_PREFIX_LENGTH = 16;

const short_title = (anime) => String(anime?.titles?.russian ?? "").slice(0, TITLE_PREFIX_LENGTH);

export function download_title_prefix(anime, episode) {
  return `${short_title(anime)} ${episode?.number} эп.`;
}

export function download_title(anime, episode, translation, quality) {
  return `${download_title_prefix(anime, episode)} в ${translation} (${quality}p)`;
}

// Share of the stored segments, in whole per cent (halves up). A task shows 0 until the first
// segment is stored, while fragsAll still holds its placeholder.
export function task_percentage(task) {
  const done = Number(task?.fragsDone);
  const all = Number(task?.fragsAll);
  if (!done || !all) return 0;
  return Math.round((done / all) * 100);
}
