#include "src/lib/second_instance.hpp"

namespace velmora {

void on_second_instance(shell::App&, std::vector<std::string>, std::filesystem::path) {}

}  // namespace velmora
