// Friendship statuses as the signed-in user sees another user, and the pages of the lists.

export const FRIEND_BUTTON_LABELS = {
  none: "Добавить в друзья",
  sended: "Заявка отправлена",
  received: "Предлагает подружиться",
  friend: "Удалить из друзей",
};

export const friend_button_label = (status) =>
  Object.hasOwn(FRIEND_BUTTON_LABELS, status) ? FRIEND_BUTTON_LABELS[status] : "";

// What a click on the button does: the request to make ("send" a request or accept one,
// "remove" the friendship) and the status once it succeeds; null when it does nothing.
export function friend_button_action(status) {
  switch (status) {
    case "none":
      return { request: "send", next: "sended" };
    case "received":
      return { request: "send", next: "friend" };
    case "friend":
      return { request: "remove", next: "none" };
    default:
      return null;
  }
}

export const FRIENDS_PAGE_SIZE = 5;

export function page_count(total, size = FRIENDS_PAGE_SIZE) {
  const count = Number(total);
  return Number.isFinite(count) && count > 0 ? Math.ceil(count / size) : 0;
}
