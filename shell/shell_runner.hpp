// Building the application from builder and context, and running its event loop.
#pragma once

#include <memory>

#include "shell/app/app.hpp"

namespace shell {

// The process's own command line and working folder. "--automation" switches WebDriver
// automation on and is not passed on to the plugins.
LaunchInfo launch_info_from(std::vector<std::string> arguments);
LaunchInfo current_launch_info();

// Makes the app and initialises its plugins in list order (the program's, then the shell's
// built-in ones). A plugin may ask to end the process (a second instance): the app then comes
// back with exit_requested() set and run_event_loop ends it without opening a window.
ErrorOr<std::unique_ptr<App>> build_app(AppBuilder builder, CompiledContext context,
                                        LaunchInfo launch);

// Calls the set-up hook, opens the main window and runs the loop; never returns.
[[noreturn]] void run_event_loop(std::unique_ptr<App> app);

}  // namespace shell
