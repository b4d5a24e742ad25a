// What the running instance does with a second start's arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace shell {
class App;
}

namespace velmora {

void on_second_instance(shell::App& app, std::vector<std::string> arguments,
                        std::filesystem::path working_directory);

}  // namespace velmora
