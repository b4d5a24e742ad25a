// The one form in which the program reports operating-system errors.
#pragma once

#include <string>

namespace shell {

// The system's message for `code` followed by " (os error CODE)", e.g.
// "Broken pipe (os error 32)".
std::string os_error_text(int code);

}  // namespace shell
