// Program start-up: from the process entry to the shell's event loop.
#pragma once

#include <chrono>
#include <functional>

#include "shell/context/context.hpp"

namespace velmora {

// What the start-up builds the context with; tests give a failing builder to check the stop.
struct StartupHooks {
  std::function<shell::CompiledContext()> build_context;
};

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "generated context creation";
// How old a temporary file of a replacing write must be before the start removes it.
inline constexpr std::chrono::hours kStaleTemporaryAge{24};

// Never returns: the event loop ends the process.
[[noreturn]] void run_application(StartupHooks hooks = {});
void executable_main();
// Runs `main`: 0 when it returns, 101 when it ends by an unrecoverable failure.
int start_language_runtime(void (*main)());
int process_entry(int argc, char** argv);

}  // namespace velmora
