// The IPC router: where one call from our page goes. Plugin keys ("plugin:NAME|COMMAND") go
// through the access authority to their plugin; the shell's own commands (the page bridge's) to
// the backend's handler; every other name to the program's command handler. A call nobody takes,
// or whose taker throws, is answered here.
#pragma once

#include <functional>

#include "shell/ipc/invocation.hpp"

namespace shell {

class App;

// The backend's own commands: true when it took the call (and answers it).
using ShellCommands = std::function<bool(CommandInvocation&)>;

// `local_page`: the call comes from our own page in the top frame.
void route_call(App& app, CommandInvocation invocation, bool local_page,
                const ShellCommands& shell_commands = {});

}  // namespace shell
