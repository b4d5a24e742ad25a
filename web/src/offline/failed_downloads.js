// Runs that ended as failed because a segment never downloaded, for the downloads tab to tell
// the user. The run's task has left the store by then, so the notice is kept here; it lasts for
// the session and goes when the user dismisses it or downloads the episode again.
export function create_failed_downloads() {
  let entries = [];
  const listeners = new Set();
  const publish = (next) => {
    entries = next;
    for (const listener of listeners) listener();
  };
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    snapshot: () => entries,
    add(task) {
      publish([...entries.filter((e) => e.title !== task.title), { title: task.title, anime_id: task.anime_id }]);
    },
    dismiss(title) {
      if (entries.some((e) => e.title === title)) publish(entries.filter((e) => e.title !== title));
    },
  };
}

export const failed_downloads = create_failed_downloads();
