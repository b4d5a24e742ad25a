// Display texts of operating-system errors, as the page sees them in error replies.
#pragma once

#include <string>

namespace velmora {

// The system's message for `code` followed by " (os error CODE)".
std::string os_error_text(int code);

// For a write the system accepted no bytes of.
inline constexpr const char* kWriteZeroText = "failed to write whole buffer";
// For a path holding a NUL byte, which no system call can take.
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";

}  // namespace velmora
