// The program's per-user data folder and the folder creation the commands share.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/base/result.hpp"

namespace velmora {

// The roaming application-data folder joined with the application identifier. Creates nothing;
// fails with "unknown path" when the user has no such folder.
shell::ErrorOr<std::filesystem::path> resolve_data_folder(std::string_view identifier);

// Creates the folder and every missing parent; an existing folder is success. Fails with the
// system's error text.
shell::ErrorOr<void> create_folder_tree(const std::filesystem::path& folder);

}  // namespace velmora
