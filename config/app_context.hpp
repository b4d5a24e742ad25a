// The application's compiled-in context: configuration, grants, assets, icon and identity.
#pragma once

#include "shell/context/context.hpp"

namespace config {

// Built from constants; reads nothing from the system.
shell::CompiledContext build_app_context();

shell::ShellConfiguration build_configuration();
shell::AccessAuthority build_access_authority();
shell::WindowIconImage window_icon();

}  // namespace config
