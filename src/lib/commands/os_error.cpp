/*
 * Turns a system error code into its system message followed by "(os error N)".
 */
#include "src/lib/commands/os_error.hpp"

#include <system_error>

namespace velmora {

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace velmora
