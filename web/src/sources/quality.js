// Quality labels, tags and the two orderings shared by the players and the download dialog.

const QUALITY_LABELS = new Map([
  [240, "Низкое"],
  [360, "Низкое"],
  [480, "Среднее"],
  [576, "Хорошее"],
  [720, "Хорошее"],
  [1080, "Высокое"],
  [1440, "Ультра"],
  [2160, "Ультра-эпическое"],
]);

// Qualities the platform upscales; their sources carry the tag "AI".
const UPSCALED_QUALITIES = new Set([576, 1440, 2160]);

export function quality_label(quality) {
  return QUALITY_LABELS.get(Number(quality)) ?? String(quality);
}

export function quality_suffix(quality) {
  return `${quality}p`;
}

export function quality_tags(quality) {
  return UPSCALED_QUALITIES.has(Number(quality)) ? ["AI"] : [];
}

const quality_of = (source) => Number(source?.quality ?? 0) || 0;

// Higher quality first.
export function by_quality_desc(a, b) {
  const qa = quality_of(a);
  const qb = quality_of(b);
  if (qa > qb) return -1;
  if (qb > qa) return 1;
  return 0;
}

const quals_of = (translation) => (Array.isArray(translation?.quals) ? translation.quals : []);

// More qualities first; among equals, more qualities without the subtitle flag first.
export function by_quality_count_desc(a, b) {
  const difference = quals_of(b).length - quals_of(a).length;
  if (difference !== 0) return Math.sign(difference);
  const voiced = (t) => quals_of(t).filter((q) => !q?.sub).length;
  return Math.sign(voiced(b) - voiced(a));
}

export function unique_values(list) {
  return [...new Set(list)];
}
