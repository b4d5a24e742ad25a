// Host names are build settings (Vite `define`, from the CMake cache). Every other module takes
// its addresses from here so that a host change needs no search through the code base.
const defined = (value, fallback) => (typeof value === "string" && value !== "" ? value : fallback);

/* global __SITE_API_HOST__, __RESOURCE_HOST__, __MAKER_API_HOST__, __SHORT_ALIAS_HOST__,
   __WEB_ORIGIN_HOST__, __MEDIA_HOST__, __IMAGE_PROXY_HOST__ */
export const site_api_host = defined(
  typeof __SITE_API_HOST__ !== "undefined" ? __SITE_API_HOST__ : "",
  "127.0.0.1:27801",
);
export const resource_host = defined(
  typeof __RESOURCE_HOST__ !== "undefined" ? __RESOURCE_HOST__ : "",
  "127.0.0.1:27802",
);
export const maker_api_host = defined(
  typeof __MAKER_API_HOST__ !== "undefined" ? __MAKER_API_HOST__ : "",
  "127.0.0.1:27803",
);
export const short_alias_host = defined(
  typeof __SHORT_ALIAS_HOST__ !== "undefined" ? __SHORT_ALIAS_HOST__ : "",
  "127.0.0.1:27804",
);
export const web_origin_host = defined(
  typeof __WEB_ORIGIN_HOST__ !== "undefined" ? __WEB_ORIGIN_HOST__ : "",
  "127.0.0.1:27805",
);
export const media_host = defined(
  typeof __MEDIA_HOST__ !== "undefined" ? __MEDIA_HOST__ : "",
  "127.0.0.1:27806",
);
export const image_proxy_host = defined(
  typeof __IMAGE_PROXY_HOST__ !== "undefined" ? __IMAGE_PROXY_HOST__ : "",
  "127.0.0.1:27807",
);

const https_root = (host) => `https://${host}/`;

// The three API hosts, then the same three again: fail-over walks this list (api_client).
export const api_base_list = Object.freeze([
  https_root(site_api_host),
  https_root(resource_host),
  https_root(maker_api_host),
  https_root(site_api_host),
  https_root(resource_host),
  https_root(maker_api_host),
]);

// Roots without a trailing "/": callers append absolute paths.
export const short_alias_base = `https://${short_alias_host}`;
export const web_origin = `https://${web_origin_host}`;
export const media_base = `https://${media_host}`;
export const image_proxy_base = `https://${image_proxy_host}`;

export const events_socket_url = `wss://${site_api_host}/events/ws/connect`;
