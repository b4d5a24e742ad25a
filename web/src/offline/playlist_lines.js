// The segment URLs of a media playlist: the lines that start with "https", in order. A line ends
// at a line feed or at a carriage return followed by one.
export function segment_urls(playlist_text) {
  return String(playlist_text)
    .split(/\r?\n/)
    .filter((line) => line.startsWith("https"));
}
