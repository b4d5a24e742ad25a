// "#rrggbb" made darker by a percentage of full brightness, as an rgb() text.
export function darken_hex_colour(colour, percent) {
  if (!colour || !percent) return "";
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})/i.exec(colour);
  if (!match) return "";
  const amount = Math.round(2.55 * percent);
  const [red, green, blue] = match.slice(1).map((hex) => Math.max(0, parseInt(hex, 16) - amount));
  return `rgb(${red}, ${green}, ${blue})`;
}
