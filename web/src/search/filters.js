// The filter builder's vocabularies and its rules for choosing options and building the query.

const GENRE_NAMES = [
  "Комедия", "Фэнтези", "Детское", "Экшен", "Приключения", "Фантастика", "Драма", "Сёнен",
  "Романтика", "Школа", "Повседневность", "Музыка", "Исторический", "Сверхъестественное", "Меха",
  "Сэйнэн", "Детектив", "Спорт", "Этти", "Пародия", "Супер сила", "Военное", "Безумие",
  "Боевые искусства", "Сёдзё", "Космос", "Ужасы", "Гарем", "Психологическое", "Игры", "Триллер",
  "Полиция", "Самураи", "Демоны", "Гурман", "Вампиры", "Антропоморфизм", "Работа", "Сёнен-ай",
  "Дзёсей", "Машины", "Авангард", "Сёдзё-ай", "Исэкай", "Тайна", "Взрослые персонажи",
  "Образовательное", "Мифология", "Реинкарнация", "Махо-сёдзё", "Гэг-юмор", "Идолы (Жен.)",
  "Командный спорт", "Гонки", "Видеоигры", "Жестокость", "Питомцы", "Иясикэй",
  "Исполнительское искусство", "Удостоено наград", "Путешествие во времени", "Городское фэнтези",
  "Идолы (Муж.)", "Медицина", "Стратегические игры", "Забота о детях",
  "Организованная преступность", "Любовный многоугольник", "Романтический подтекст",
  "Кроссдрессинг", "Игра с высокими ставками", "Выживание", "Злодейка", "Спортивные единоборства",
  "Культура отаку", "Хулиганы", "Шоу-бизнес", "Изобразительное искусство",
];

export const genre_filters = GENRE_NAMES.map((ru) => ({ ru, type: "genre" }));
export const COLLAPSED_GENRE_COUNT = 10;

const ranges = (type, rows) => rows.map(([ru, start, end]) => ({ ru, type, start, end }));
const values = (type, rows) => rows.map(([ru, q]) => ({ ru, type, q }));

export const episode_count_filters = ranges("episodes", [
  ["1-13", 1, 13],
  ["14-26", 14, 26],
  ["27-60", 27, 60],
  ["61-110", 61, 110],
  ["111+", 111, 3333],
]);

export const status_filters = values("status", [
  ["Вышел", "released"],
  ["Анонс", "anons"],
  ["Выходит (онгоинг)", "ongoing"],
]);

export const score_filters = ranges("rating", [
  ["1-5", 1, 5],
  ["6+", 6, 10],
  ["7+", 7, 10],
  ["8+", 8, 10],
  ["9+", 9, 10],
]);

export const kind_filters = values("kind", [
  ["Сериал", "tv"],
  ["Фильм", "movie"],
  ["ONA", "ona"],
  ["OVA", "ova"],
  ["Special", "special"],
  ["Сериал (Special)", "tv_special"],
]);

export const extra_filters = values("uhd", [["Есть 4К", "uhd"]]);

export const filter_groups = [
  { title: "Жанры", options: genre_filters },
  { title: "Серии", options: episode_count_filters },
  { title: "Статус", options: status_filters },
  { title: "Оценка", options: score_filters },
  { title: "Тип", options: kind_filters },
  { title: "Остальное", options: extra_filters },
];

// A genre is chosen by its name alone; the other groups by name and group.
export function is_selected(selection, option) {
  if (option.type === "genre") return selection.some((entry) => entry.ru === option.ru);
  return selection.some((entry) => entry.ru === option.ru && entry.type === option.type);
}

// Genres: any number. Every other group: at most one option, the latest one chosen.
export function toggle_filter(selection, option) {
  if (option.type === "genre") {
    return is_selected(selection, option)
      ? selection.filter((entry) => entry.ru !== option.ru)
      : [...selection, option];
  }
  const others = selection.filter((entry) => entry.type !== option.type);
  return is_selected(selection, option) ? others : [...others, option];
}

// The query after "anime/filter?", form-encoded (a space becomes "+", "," becomes "%2C").
export function filter_query(selection) {
  const params = new URLSearchParams({ page: "0", size: "15" });
  const of_type = (type) => selection.find((entry) => entry.type === type);
  const genres = selection.filter((entry) => entry.type === "genre").map((entry) => entry.ru);
  if (genres.length > 0) params.append("genres", genres.join(","));
  const episodes = of_type("episodes");
  if (episodes) {
    params.append("episodes_start", String(episodes.start));
    params.append("episodes_end", String(episodes.end));
  }
  const score = of_type("rating");
  if (score) {
    params.append("score_start", String(score.start));
    params.append("score_end", String(score.end));
  }
  const status = of_type("status");
  if (status) params.append("status", status.q);
  const kind = of_type("kind");
  if (kind) params.append("kind", kind.q);
  if (of_type("uhd")) params.append("uhd", "true");
  return params.toString();
}
