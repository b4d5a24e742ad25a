#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "shell/ipc/plugin.hpp"

namespace shell {

struct UpdaterOptions {
  // The file that an installation replaces; this program's own file when unset.
  std::optional<std::filesystem::path> executable;
};

// "updater": release check against the configured endpoints, download with progress events,
// minisign signature check against the configured key, installation. Reads the configuration's
// "updater" entry: {"endpoints": [...], "pubkey": <Base64 of the public key file>, ...}.
//
// On Linux an installation swaps the program's own file for the downloaded one in one rename
// and then ends the program with exit code 0; the next start runs the new version. Where that file
// cannot be replaced (a read-only installation), check finds no update and says why on stderr.
std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options = {});

}  // namespace shell
