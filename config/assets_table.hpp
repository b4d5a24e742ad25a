#pragma once

#include "shell/assets/assets.hpp"

namespace config {
// Generated from the web build (see web/CMakeLists.txt).
extern const shell::AssetTable kAssetTable;
}  // namespace config
