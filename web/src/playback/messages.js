// The player banner's texts.
export const NOT_FOUND_MESSAGE = "Видеоматериал не найден. Попробуйте сменить серию или озвучку.";
export const ONLY_AUTH_MESSAGE = "Видеоматериал доступен только для зарегистрированных пользователей.";
export const NETWORK_ERROR_MESSAGE = "Произошла ошибка сети.";
export const MEDIA_ERROR_MESSAGE = "Произошла ошибка загрузки.";
export const LOADING_MESSAGE = "Загрузка...";
