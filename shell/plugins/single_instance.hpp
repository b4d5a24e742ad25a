#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/ipc/plugin.hpp"

namespace shell {

class PluginHost;
// Called in the running instance, on the main thread, with a second start's arguments (the
// program's path first) and working folder.
using SecondInstanceCallback =
    std::function<void(PluginHost&, std::vector<std::string>, std::filesystem::path)>;

struct SingleInstanceOptions {
  // Where the lock and the socket live; the user's runtime folder when empty.
  std::optional<std::filesystem::path> runtime_dir;
  // How long a second start waits for the running instance to take its message.
  std::chrono::milliseconds handover_limit{10000};
  // How long the running instance waits for a connected sender to finish its message.
  std::chrono::milliseconds receive_limit{5000};
};

// "single-instance": at most one running instance per identifier and user. The first start
// holds "<identifier>.lock" and listens on the Unix socket "<identifier>.sock" in the runtime
// folder; a later start hands its working folder and arguments over that socket and asks the
// shell to end the process with code 0 before any window exists. A socket left by an instance
// that crashed is replaced, since its lock died with it.
std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback,
                                                    SingleInstanceOptions options = {});

}  // namespace shell
