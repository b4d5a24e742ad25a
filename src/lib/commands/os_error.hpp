// Display texts of operating-system errors, as the page sees them in error replies.
#pragma once

#include "shell/base/os_error.hpp"

namespace velmora {

using shell::os_error_text;

// For a path holding a NUL byte, which no system call can take.
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";

}  // namespace velmora
