// Descriptions of HTTP statuses in the form the download's error texts use.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The canonical reason phrase ("Not Found"), or empty for a code without one.
std::string_view canonical_reason(long code);

// "HTTP status client error (404 Not Found) for url (URL)"; "server error" for 500-599 and
// "<unknown status code>" for a code without a reason phrase.
std::string status_error_description(long code, std::string_view url);

}  // namespace velmora
