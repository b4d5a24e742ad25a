#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context/context.hpp"
#include "shell/ipc/plugin.hpp"

namespace shell {

class PluginHost;

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// What the rest of the program asks of the "deep-link" plugin.
class DeepLinkService {
 public:
  virtual ~DeepLinkService() = default;
  // When `arguments` are the program's path and exactly one URL of a configured scheme: records
  // it as the current link and emits kDeepLinkEvent with a one-element list holding it. Anything
  // else is ignored. Main thread.
  virtual void forward_deep_link_arguments(PluginHost& app,
                                           const std::vector<std::string>& arguments) = 0;
  // The recorded link as a list, or empty when none was seen.
  virtual std::optional<std::vector<std::string>> current_links() const = 0;
};

// "deep-link": URLs of the configured schemes, from the command line or a second instance. At
// initialisation it applies the same test to the program's own command line; "get_current"
// answers the recorded link list or null.
std::unique_ptr<Plugin> make_deep_link_plugin();

// The registered plugin's service, or nullptr when the plugin is not registered.
DeepLinkService* lookup_deep_link_service(const PluginHost& app);
// Hands `arguments` to the registered plugin; false when there is none.
bool forward_deep_link_arguments(PluginHost& app, const std::vector<std::string>& arguments);

// The configured schemes: plugins["deep-link"]["desktop"]["schemes"].
std::vector<std::string> deep_link_schemes(const ShellConfiguration& configuration);
// The normalised link when `arguments` are the program's path and one URL of `schemes`.
std::optional<std::string> deep_link_in(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& schemes);

}  // namespace shell
