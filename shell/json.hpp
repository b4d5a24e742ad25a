#pragma once

#include <nlohmann/json.hpp>

namespace shell {
// The default object keeps its members in ascending order of their names, which the Discord
// frames and the manifests rely on.
using Json = nlohmann::json;
}  // namespace shell
