// The player's clock text: [hh:]mm:ss, hours only when there are any.

const pad = (n) => String(n).padStart(2, "0");

export function format_clock(seconds) {
  if (typeof seconds !== "number" || Number.isNaN(seconds) || seconds < 0) return "~";
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  const clock = `${pad(minutes)}:${pad(rest)}`;
  return hours > 0 ? `${pad(hours)}:${clock}` : clock;
}
