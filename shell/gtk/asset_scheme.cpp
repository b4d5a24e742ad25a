#include "shell/gtk/asset_scheme.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/glib_ref.hpp"
#include "shell/page/page_origin.hpp"

namespace shell {

namespace {

// Moves the body's vector to the heap and lets GBytes delete it when released, so the stream reads
// the bytes without a copy; an empty optional gives an empty stream.
GInputStream* stream_of(std::optional<std::vector<std::uint8_t>>& body) {
  if (!body) return g_memory_input_stream_new();
  auto* owned = new std::vector<std::uint8_t>(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);
  return stream;
}

}  // namespace

// The scheme is registered with this object as user data, so the object has to outlive every
// request the context can route to it.
AssetScheme::AssetScheme(WebKitWebContext* context, const AssetTable* assets,
                         AssetPrefetch& prefetch, ByteResults& bytes)
    : assets_(assets), prefetch_(prefetch), bytes_(bytes) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, &AssetScheme::on_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

void AssetScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<AssetScheme*>(self)->answer(request);
}

void AssetScheme::answer(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::vector<std::uint8_t>> body;
  bool bytes_result = false;
  // Only URIs that is_own_page accepts get a body; everything else ends as an empty 404.
  if (path && is_own_page(uri)) {
    std::string_view wanted = path;
    if (wanted.starts_with(kBytesPath)) {
      // The token is the part of the path after kBytesPath; take removes it, so a second fetch of
      // the same token gets a 404.
      body = bytes_.take(std::string(wanted.substr(kBytesPath.size())));
      bytes_result = true;
    } else if (assets_) {
      // A body waiting in the prefetch store is served first; the table is asked only when there
      // is none.
      body = prefetch_.take(wanted);
      if (!body) body = get_asset(*assets_, path);
    }
  }
  // found and size are read here, before stream_of moves the body's bytes away.
  const bool found = body.has_value();
  const auto size = static_cast<gint64>(found ? body->size() : 0);
  GRef<GInputStream> stream(stream_of(body));
  GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  std::string type = !found         ? "text/plain"
                     : bytes_result ? "application/octet-stream"
                                    : std::string(asset_content_type(path));
  webkit_uri_scheme_response_set_status(response.get(), found ? 200 : 404,
                                        found ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The type also goes out as a header, so that the page's fetch() sees it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace shell
