/*
 * Lists the places where the Discord client may listen. On Windows these are pipe names numbered 0
 * to 9. On Unix they are socket paths under each non-empty temporary-folder variable and /tmp,
 * plus Discord's two sandbox subfolders of each. Folders lose their trailing slashes and are
 * deduplicated in first-seen order. Paths are ordered by number, so every folder is tried for 0
 * before any folder is tried for 1.
 */
#include <string_view>

#include "src/lib/presence/ipc_endpoint.hpp"

namespace velmora {

namespace {
constexpr int kEndpointCount = 10;
}  // namespace

std::vector<std::string> discord_pipe_names() {
  std::vector<std::string> names;
  for (int n = 0; n < kEndpointCount; ++n) {
    names.push_back("\\\\?\\pipe\\discord-ipc-" + std::to_string(n));
  }
  return names;
}

std::vector<std::string> discord_socket_paths(const EnvironmentLookup& environment) {
  std::vector<std::string> bases;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = environment(variable);
    if (value && *value) bases.emplace_back(value);
  }
  bases.emplace_back("/tmp");
  std::vector<std::string> folders;
  for (std::string base : bases) {
    while (!base.empty() && base.back() == '/') base.pop_back();  // "/" becomes ""
    for (std::string_view sub : {"", "/app/com.discordapp.Discord", "/snap.discord"}) {
      std::string folder = base + std::string(sub);
      bool seen = false;
      for (const auto& known : folders) seen = seen || known == folder;
      if (!seen) folders.push_back(std::move(folder));
    }
  }
  std::vector<std::string> paths;
  for (int n = 0; n < kEndpointCount; ++n) {
    for (const auto& folder : folders) {
      paths.push_back(folder + "/discord-ipc-" + std::to_string(n));
    }
  }
  return paths;
}

}  // namespace velmora
