/*
 * Implements the "deep-link" plugin, which is also the DeepLinkService that the rest of the
 * program finds by name. Arguments are tested against the schemes read from the configuration. A
 * match is stored under a mutex as the single current link and emitted to pages, and get_current
 * reads it back. The program's own launch arguments take this path at initialisation. Later
 * arguments arrive through the free forward_deep_link_arguments, which looks the plugin up first.
 */
#include "shell/plugins/deep_link.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

#include "shell/app/command_table.hpp"
#include "shell/launch/deep_link_url.hpp"

namespace shell {

namespace {

// Lowercases byte by byte through unsigned char, so bytes above 127 never reach std::tolower as
// negative values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class DeepLinkPlugin final : public TablePlugin, public DeepLinkService {
 public:
  DeepLinkPlugin()
      : TablePlugin("deep-link",
                    {
                        command("get_current", Run::kNow,
                                [this](PluginHost&, CommandInvocation&) -> ErrorOr<Json> {
                                  auto links = current_links();
                                  return links ? Json(*links) : Json(nullptr);
                                }),
                    }) {}

  // The program's own link goes out before any page listens; it stays readable by get_current.
  ErrorOr<InitOutcome> initialize(PluginHost& app) override {
    forward_deep_link_arguments(app, app.launch().arguments);
    return InitOutcome{};
  }

  void forward_deep_link_arguments(PluginHost& app,
                                   const std::vector<std::string>& arguments) override {
    auto link = deep_link_in(arguments, deep_link_schemes(app.config()));
    if (!link) return;
    {
      std::lock_guard hold(lock_);
      // Each new link replaces the previous one, so only the latest is ever reported.
      current_ = *link;
    }
    try {
      app.emit_event(kDeepLinkEvent, Json::array({*link}));
    } catch (const std::exception&) {
      // A failed emit is dropped: the link stays recorded for get_current.
    }
  }

  std::optional<std::vector<std::string>> current_links() const override {
    std::lock_guard hold(lock_);
    if (!current_) return std::nullopt;
    return std::vector<std::string>{*current_};
  }

 private:
  mutable std::mutex lock_;
  std::optional<std::string> current_;
};

}  // namespace

std::unique_ptr<Plugin> make_deep_link_plugin() { return std::make_unique<DeepLinkPlugin>(); }

DeepLinkService* lookup_deep_link_service(const PluginHost& app) {
  // dynamic_cast yields nullptr both when no plugin is registered as "deep-link" and when the
  // registered one does not implement DeepLinkService.
  return dynamic_cast<DeepLinkService*>(app.find_plugin("deep-link"));
}

bool forward_deep_link_arguments(PluginHost& app, const std::vector<std::string>& arguments) {
  DeepLinkService* service = lookup_deep_link_service(app);
  if (!service) return false;
  service->forward_deep_link_arguments(app, arguments);
  return true;
}

std::vector<std::string> deep_link_schemes(const ShellConfiguration& configuration) {
  std::vector<std::string> schemes;
  auto entry = configuration.plugins.find("deep-link");
  if (entry == configuration.plugins.end()) return schemes;
  const Json& settings = entry->second;
  // Any missing or mistyped level of the configuration yields an empty list, so no argument is
  // ever taken as a link.
  if (!settings.is_object() || !settings.contains("desktop")) return schemes;
  const Json& desktop = settings["desktop"];
  if (!desktop.is_object() || !desktop.contains("schemes") || !desktop["schemes"].is_array()) {
    return schemes;
  }
  for (const Json& scheme : desktop["schemes"]) {
    if (scheme.is_string()) schemes.push_back(lower(scheme.get<std::string>()));
  }
  return schemes;
}

std::optional<std::string> deep_link_in(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& schemes) {
  if (arguments.size() != 2) return std::nullopt;
  auto url = parse_absolute_url(arguments[1]);
  if (!url) return std::nullopt;
  // The parsed scheme is compared exactly against the lowercased configured schemes.
  if (std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
  return url->normalized;
}

}  // namespace shell
