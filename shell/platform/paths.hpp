// Per-user folders. One function per fact, one backend file per platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"

namespace shell::platform {

// $NAME when it names an absolute folder.
std::optional<std::filesystem::path> absolute_env_dir(const char* name);
// $HOME when it names an absolute folder.
ErrorOr<std::filesystem::path> home_dir();
// An XDG base folder: $VARIABLE when it names an absolute folder, else `under_home` in the home
// folder.
ErrorOr<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view under_home);
// The roaming application-data folder ($XDG_DATA_HOME, else ~/.local/share).
ErrorOr<std::filesystem::path> roaming_app_data_dir();
// $XDG_RUNTIME_DIR, which is private to the user. Without it, a folder of our own under the
// temporary folder ($TMPDIR, else /tmp), created for this user alone; a folder there that is a
// link, that another user owns or that others can enter is refused rather than trusted.
ErrorOr<std::filesystem::path> private_runtime_dir(std::string_view identifier);
// Moves the folder `from` to `to` in one rename, which another process sees whole or not at all.
// Nothing happens when `from` is missing, nor when `to` exists (that one is kept and `from` left
// as it is). Fails with the system's text otherwise, e.g. when the two lie on different file
// systems.
ErrorOr<void> move_folder_once(const std::filesystem::path& from, const std::filesystem::path& to);
// Where the shell keeps its own per-user files (web view profile, cookie store): beside the data
// folder, out of reach of the commands that write and delete in it; without a data folder, in
// the private runtime folder.
ErrorOr<std::filesystem::path> profile_dir(std::string_view identifier);
// Where earlier versions kept them: inside the data folder.
ErrorOr<std::filesystem::path> former_profile_dir(std::string_view identifier);
// profile_dir, with the folder of an earlier version moved there first (once, before the web
// view opens anything, so that nobody is signed out). A move that fails is told on standard error
// and a new profile is used.
ErrorOr<std::filesystem::path> settled_profile_dir(std::string_view identifier);
// This executable's file.
ErrorOr<std::filesystem::path> executable_path();
// The process's command line, the program's path first.
std::vector<std::string> process_arguments();

}  // namespace shell::platform
