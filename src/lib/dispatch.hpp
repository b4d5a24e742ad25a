// The program's single command handler: the seven native commands.
#pragma once

#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace velmora {

// True for the seven command names, matched exactly (case-sensitive, byte for byte).
bool is_native_command(std::string_view name);

// True for the seven command names (the call is answered, now or by its task); false otherwise,
// leaving the reply to the shell.
bool dispatch_command(shell::CommandInvocation invocation);

}  // namespace velmora
