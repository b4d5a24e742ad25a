import { media_base } from "../config/hosts.js";

// A user's pictures on the media host; the name is one encoded path segment.
const name_segment = (username) => encodeURIComponent(username ?? "");

export const user_avatar_url = (username) => `${media_base}/media/user/${name_segment(username)}/60`;
export const user_banner_url = (username) => `${media_base}/media/userbanner/${name_segment(username)}`;
