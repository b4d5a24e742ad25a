// The rule for names the page gives for files and folders inside the data folder: relative, no
// drive, no root, no UNC or device prefix and no ".." component, with "/" and "\" both
// separating components. Anything else could reach outside the folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/base/result.hpp"

namespace velmora {

// Fails with the page-facing rejection text; checks only the text, touches nothing.
shell::ErrorOr<void> check_relative_name(std::string_view name);

// Appends the components of an accepted name to `folder`; "/" and "\" both separate. An empty
// name gives the folder itself; a trailing separator is kept, so the result names a folder.
std::filesystem::path join_relative_name(const std::filesystem::path& folder,
                                         std::string_view name);

}  // namespace velmora
