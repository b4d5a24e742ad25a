// Where our own page lives. Plain text rules, no GTK, so they are unit-tested alone.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The application's own origin: assets are served from this custom scheme.
inline constexpr const char* kAssetScheme = "velmora";
inline constexpr std::string_view kAssetOrigin = "velmora://localhost";
// Byte results of commands are fetched once from here, by their token.
inline constexpr std::string_view kBytesPath = "/__bytes/";

// True for a URI of a document of our origin.
bool is_own_page(std::string_view uri);
// The URI of the page `url` (relative, from the window definition) of our origin.
std::string own_page_uri(std::string_view url);

}  // namespace shell
