// Addresses as they go to the console. A query may carry sign-in or access tokens, so it is cut
// off before anything is logged.

// Any value as text, up to its query: a link or a download's address.
export const url_for_log = (url) => String(url).split("?")[0];

// A URL field of a logged record: a text up to its query, anything else (an engine event that
// carries no URL) left as it is, so the record shows the field missing rather than "undefined".
export const url_field_for_log = (url) => (typeof url === "string" ? url_for_log(url) : url);
