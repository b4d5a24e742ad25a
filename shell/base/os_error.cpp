/*
 * Builds the single error text from the system category's message and the numeric code.
 */
#include "shell/base/os_error.hpp"

#include <system_error>

namespace shell {

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace shell
