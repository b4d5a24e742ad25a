// The partly downloaded episodes of the downloads tab: frags.json records grouped by the title of
// the task that stored them, groups in order of first appearance, without the episodes that
// completed and those that a task of the store (done or not) stands for.
export function partial_groups(records, downloaded, tasks) {
  const hidden = new Set([...downloaded.map((d) => d?.title), ...tasks.map((t) => t?.title)]);
  const groups = new Map();
  for (const record of records) {
    const title = record?.epTitle ?? "";
    if (hidden.has(title)) continue;
    if (!groups.has(title)) groups.set(title, []);
    groups.get(title).push(record);
  }
  return [...groups].map(([title, group]) => ({ title, records: group }));
}
