// Russian plural of "серия" for a count: the three forms one / few / many.
export function plural_form(n, [one, few, many]) {
  const mod100 = n % 100;
  const mod10 = n % 10;
  if (mod100 >= 11 && mod100 <= 14) return many;
  if (mod10 === 1) return one;
  if (mod10 >= 2 && mod10 <= 4) return few;
  return many;
}

export function downloading_caption(n) {
  return `Скачивание ${n} ${plural_form(n, ["серии", "серий", "серий"])}...`;
}
