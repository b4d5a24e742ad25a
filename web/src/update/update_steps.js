// The update screen's steps: what is under way and what is done, driven by the updater's events.

export const FOUND = "Найдено обновление";
export const DOWNLOADING = "Загрузка обновления";
export const DOWNLOADED = "Обновление загружено";
export const INSTALLING = "Установка обновления";

export const initial_update_steps = () => ({ updating: false, current: "", finished: [] });

export const on_update_found = () => ({ updating: true, current: FOUND, finished: [] });

export function on_update_event(steps, event) {
  switch (event?.event) {
    case "Started":
      return { ...steps, current: DOWNLOADING, finished: [...steps.finished, FOUND] };
    case "Progress":
      // Listed once, last, however many chunks arrive.
      return {
        ...steps,
        current: DOWNLOADED,
        finished: [...steps.finished.filter((step) => step !== DOWNLOADING), DOWNLOADING],
      };
    case "Finished":
      return { ...steps, current: INSTALLING, finished: [...steps.finished, DOWNLOADED] };
    default:
      return steps;
  }
}
