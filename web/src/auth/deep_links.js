import { invoke, listen } from "../bridge/ipc.js";
import { store_signed_in_tokens } from "../storage/tokens.js";
import { setPage, setPageProps } from "../store/common_slice.js";
import { url_for_log } from "../util/urls_for_log.js";

export const DEEP_LINK_EVENT = "deep-link://new-url";

// What a link asks for, decided by substring tests on the whole link, in this order.
export function route_deep_link(text) {
  const url = new URL(text);
  const query = url.searchParams;
  if (text.includes("auth")) {
    const access = query.get("access") ?? "";
    const refresh = query.get("refresh") ?? "";
    return access && refresh ? { kind: "auth", access, refresh } : { kind: "none" };
  }
  if (text.includes("profile")) return { kind: "profile", username: query.get("username") ?? "" };
  if (text.includes("anime")) return { kind: "anime", id: Number(query.get("id") ?? 0) };
  return { kind: "none" };
}

// Acts on the payload of "deep-link://new-url": a list of links, of which the first counts.
export function handle_deep_link(payload, { dispatch, getUserInfo }) {
  const text = Array.isArray(payload) ? String(payload[0] ?? "") : String(payload ?? "");
  console.log("Deep link opened:", url_for_log(text));
  let route;
  try {
    route = route_deep_link(text);
  } catch (error) {
    console.log("Неверная ссылка:", url_for_log(text), error?.message ?? error);
    return;
  }
  if (route.kind === "auth") {
    // The link may sign in another user over the one shown: the user loading then shows nobody
    // until the server names the new one.
    try {
      store_signed_in_tokens(route.access, route.refresh);
    } catch (error) {
      console.log("Вход по ссылке не выполнен:", error?.message ?? error);
      return;
    }
    getUserInfo();
  } else if (route.kind === "profile") {
    dispatch(setPageProps({ username: route.username }));
    dispatch(setPage({ page: "profile" }));
  } else if (route.kind === "anime") {
    dispatch(setPageProps({ id: route.id }));
    dispatch(setPage({ page: "anime" }));
  }
}

// Listens for links for the rest of the run, and acts on the link that started the program,
// unless a newer one arrived while the shell was being asked. Resolves with the unlisten
// function.
export async function listen_for_deep_links(context) {
  let event_seen = false;
  const unlisten = await listen(DEEP_LINK_EVENT, (event) => {
    event_seen = true;
    handle_deep_link(event.payload, context);
  });
  try {
    const current = await invoke("plugin:deep-link|get_current");
    if (!event_seen && current !== null && current !== undefined && current.length !== 0) {
      handle_deep_link(current, context);
    }
  } catch (error) {
    console.log("Ошибка получения ссылки запуска:", error);
  }
  return unlisten;
}
