#include "shell/launch/deep_link_url.hpp"

#include <glib.h>

#include <memory>

namespace shell {

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  std::string owned(text);
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  // ENCODED keeps escapes such as %26 inside query values as they are; NON_DNS leaves the host of
  // a custom scheme alone; RELAXED tolerates what browsers tolerate in links.
  auto flags =
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_PARSE_RELAXED);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(owned.c_str(), flags, nullptr),
                                                    &g_uri_unref);
  if (!uri) return std::nullopt;
  std::unique_ptr<char, decltype(&g_free)> written(g_uri_to_string(uri.get()), &g_free);
  return AbsoluteUrl{g_uri_get_scheme(uri.get()), written.get()};
}

}  // namespace shell
