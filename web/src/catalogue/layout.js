// Cards per row for a window width; the home blocks show two rows.
export function columns_for_width(width) {
  if (width <= 500) return 1;
  if (width <= 900) return 2;
  if (width <= 1500) return 3;
  if (width <= 1900) return 4;
  return 5;
}
