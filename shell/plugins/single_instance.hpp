#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {

class App;
// Called in the running instance with a second start's arguments and working folder.
using SecondInstanceCallback =
    std::function<void(App&, std::vector<std::string>, std::filesystem::path)>;

// "single-instance": at most one running instance per identifier and user.
std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback);

}  // namespace shell
