/*
 * Builds and recognises our origin's page URIs.
 */
#include "shell/page/page_origin.hpp"

namespace shell {

bool is_own_page(std::string_view uri) {
  return uri.size() > kAssetOrigin.size() && uri.starts_with(kAssetOrigin) &&
         uri[kAssetOrigin.size()] == '/';
}

std::string own_page_uri(std::string_view url) {
  std::string uri(kAssetOrigin);
  uri += '/';
  uri += url;
  return uri;
}

}  // namespace shell
