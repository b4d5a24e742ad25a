// The program's single command handler: the seven native commands.
#pragma once

#include "shell/invocation.hpp"

namespace velmora {

// True for the seven command names (the call is answered, now or by its task); false otherwise.
bool dispatch_command(shell::CommandInvocation invocation);

}  // namespace velmora
