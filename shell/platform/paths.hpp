// Per-user folders. One function per fact, one backend file per platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell::platform {

// The roaming application-data folder ($XDG_DATA_HOME, else ~/.local/share).
ErrorOr<std::filesystem::path> roaming_app_data_dir();
// Where the shell keeps the runtime sockets (single instance): $XDG_RUNTIME_DIR, else the
// temporary folder.
std::filesystem::path runtime_dir();
// This executable's file.
ErrorOr<std::filesystem::path> executable_path();
// The process's command line, the program's path first.
std::vector<std::string> process_arguments();

}  // namespace shell::platform
