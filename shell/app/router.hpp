// The IPC router: where one call from our page goes. Native commands go to the program's command
// handler; plugin keys ("plugin:NAME|COMMAND") go through the access authority to their plugin. A
// call nobody takes, or whose taker throws, is answered here.
#pragma once

#include "shell/ipc/invocation.hpp"

namespace shell {

class App;

// `local_page`: the call comes from our own page in the top frame.
void route_call(App& app, CommandInvocation invocation, bool local_page);

}  // namespace shell
