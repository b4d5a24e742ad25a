// Text helpers shared by the pages. All are pure.

const DOUBLE_BRACKETED = /\[\[([^\]]*)\]\]/y;
const BRACKETED = /\[[^\]]*\]/y;

// Site markup out of a description: [[x]] keeps x, [tag] and [/tag] go, stray brackets go.
export function strip_description_markup(text) {
  if (!text) return "";
  let result = "";
  let at = 0;
  while (at < text.length) {
    DOUBLE_BRACKETED.lastIndex = at;
    const kept = DOUBLE_BRACKETED.exec(text);
    if (kept) {
      result += kept[1];
      at = DOUBLE_BRACKETED.lastIndex;
      continue;
    }
    BRACKETED.lastIndex = at;
    if (BRACKETED.exec(text)) {
      at = BRACKETED.lastIndex;
      continue;
    }
    const char = text[at];
    if (char !== "[" && char !== "]") result += char;
    at += 1;
  }
  return result;
}

const two_digits = (n) => (n < 10 ? `0${n}` : String(n));

// mm:ss, or hh:mm:ss from one hour on; "~" for anything that is not a time.
export function format_clock(seconds) {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds < 0) return "~";
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const clock = `${two_digits(minutes)}:${two_digits(seconds % 60)}`;
  return hours > 0 ? `${two_digits(hours)}:${clock}` : clock;
}

export function pad_two(value) {
  const text = String(value);
  return text.length === 1 ? `0${text}` : text;
}

export function last_number_in(text) {
  const runs = String(text ?? "").match(/[0-9]+/g);
  return runs ? parseInt(runs[runs.length - 1], 10) : null;
}

// dd.mm.yy in local time; an unreadable date gives an empty text.
export function format_short_date(value) {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  const year = String(date.getFullYear()).slice(2);
  return `${pad_two(date.getDate())}.${pad_two(date.getMonth() + 1)}.${year}`;
}
