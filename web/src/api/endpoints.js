import { web_origin } from "../config/hosts.js";
import { api_client } from "./api_client.js";

// The REST endpoints the interface calls, one function each, resolving with axios' response
// ({data, status, ...}) or rejecting with its error. Every value taken from data is encoded as
// one path segment or query value; lists join their encoded elements with a literal ",".

export const segment = (value) => encodeURIComponent(String(value));
export const joined = (values) => values.map(segment).join(",");

// Sign-in.
export const login_with_password = (username, password) =>
  api_client.post("app2/auth/login", { username, password });
export const send_email_code = (email) =>
  api_client.post("app2/auth/email/send", { redirect: `${web_origin}/auth/email`, email });
export const login_with_email_code = (code) => api_client.post("app2/auth/email/login", { code });

// Users.
export const fetch_me = () => api_client.get("users/me");
export const fetch_user = (username) => api_client.get(`users/info/${segment(username)}`);
export const update_password = (password) =>
  api_client.post("app2/users/update/password", { password });
export const search_users = (text) => api_client.get(`app2/users/search/${segment(text)}`);

// Friends and presence.
export const fetch_my_friends = (size, page) =>
  api_client.get(`users/friends/my?size=${segment(size)}&page=${segment(page)}`);
export const fetch_friend_counts = (username) =>
  api_client.get(`users/friends/count/${segment(username)}`);
export const fetch_received_friend_requests = (page) =>
  api_client.get(`users/friends/requests/received?size=5&page=${segment(page)}`);
export const send_friend_request = (username) =>
  api_client.put(`users/friends/requests/${segment(username)}`);
export const remove_friend = (username) => api_client.delete(`users/friends/${segment(username)}`);
export const fetch_friend_status = (username) =>
  api_client.get(`users/friends/status/${segment(username)}`, { responseType: "text" });
export const fetch_presence = (usernames) =>
  api_client.get(`events/presense?users=${joined(usernames)}`);

// Catalogue. The filter query arrives ready-made (form-encoded by the search page, fixed texts
// for the home blocks), without its "?".
export const fetch_animes_by_ids = (ids) => api_client.get(`anime/ids?ids=${joined(ids)}`);
export const fetch_anime_filter = (query) => api_client.get(`anime/filter?${query}`);
export const search_animes = (text) =>
  api_client.get(`anime/search?keyword=${segment(text)}&limit=10&page=0`);

// Episodes and watch progress.
export const fetch_episodes = (anime_id) => api_client.get(`episodes/anime/${segment(anime_id)}`);
export const fetch_external_episodes = (anime_id) =>
  api_client.get(`episodes/anime/${segment(anime_id)}/external`);
export const fetch_popular_saves = () => api_client.get("episodes/saves/popular?days=7");
export const fetch_anime_saves = (anime_id) =>
  api_client.get(`episodes/saves/anime/${segment(anime_id)}?size=1`);
export const fetch_recent_saves = () => api_client.get("episodes/saves/recently");
export const fetch_save_history = () => api_client.get("episodes/saves/history");
export const save_episode_progress = ({ anime_id, number, translation, time, duration }) =>
  api_client.post("episodes/saves/save", { anime_id, number, translation, time, duration });

// Folders.
export const fetch_my_folders = () => api_client.get("folders/my");
export const fetch_anime_folders = (anime_id) =>
  api_client.get(`folders/anime/${segment(anime_id)}`);
export const fetch_folder = (title) => api_client.get(`folders/${segment(title)}`);
export const fetch_folder_items = (title, page) =>
  api_client.get(`folders/${segment(title)}/items?page=${segment(page)}`);
export const add_to_folder = (title, anime_id) =>
  api_client.put(`folders/${segment(title)}/items/${segment(anime_id)}`);
export const remove_from_folder = (title, anime_id) =>
  api_client.delete(`folders/${segment(title)}/items/${segment(anime_id)}`);
export const rename_folder = (title, new_title) =>
  api_client.put(`folders/${segment(title)}/${segment(new_title)}`);
export const delete_folder = (title, truncate) =>
  api_client.delete(`folders/${segment(title)}?truncate=${truncate ? "true" : "false"}`);

// Video sources, skips, downloads.
export const own_sources_path = (anime_id, episode, translation, alt) =>
  `kodik/additional/${segment(anime_id)}/${segment(episode)}?translation=${segment(translation)}` +
  `&alt=${alt ? "true" : "false"}`;
export const fetch_own_sources = (anime_id, episode, translation, alt) =>
  api_client.get(own_sources_path(anime_id, episode, translation, alt));
export const fetch_outside_sources = (anime_id, episode, translation, source, ip, rnd) =>
  api_client.get(
    `videos/sources/${segment(anime_id)}/${segment(episode)}?translation=${segment(translation)}` +
      `&source=${segment(source)}&ip=${segment(ip)}&rnd=${segment(rnd)}`,
  );
export const fetch_download_list = (anime_id) =>
  api_client.get(`kodik/velmora/list/${segment(anime_id)}`);
export const fetch_external_player_link = (anime_id) =>
  api_client.get(`videos/kodiklink/${segment(anime_id)}`, { responseType: "text" });
export const fetch_skips = (anime_id, episode) =>
  api_client.get(`skips/find/${segment(anime_id)}/${segment(episode)}`);
export const fetch_playlist = (url) => api_client.get(url, { responseType: "text" });

// Media upload ("avatar" or "banner") of a ready form, and error reports. The web view adds the
// form's boundary to the content type.
export const post_media_upload = (kind, form) =>
  api_client.post(`media/a/upload/${segment(kind)}`, form, {
    headers: { "Content-Type": "multipart/form-data" },
  });
export const report_client_error = (classification, error) =>
  api_client.post("reports/catch/", { classification, error });
