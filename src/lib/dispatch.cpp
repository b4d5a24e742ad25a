#include "src/lib/dispatch.hpp"

namespace velmora {

bool dispatch_command(shell::CommandInvocation) { return false; }

}  // namespace velmora
