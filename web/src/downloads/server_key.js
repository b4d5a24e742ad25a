// The key under which a stored file stands for a URL: the path after scheme and host, without
// the leading "/" and without the query. The host and the query take no part in it, so a copy
// downloaded from one mirror serves requests to another, and changing tokens in the query do
// not hide it.
export function server_key(url) {
  const text = String(url);
  const query_at = text.indexOf("?");
  const without_query = query_at < 0 ? text : text.slice(0, query_at);
  let cut = -1;
  for (let slashes = 0; slashes < 3; ++slashes) {
    cut = without_query.indexOf("/", cut + 1);
    if (cut < 0) return "";
  }
  return without_query.slice(cut + 1);
}
