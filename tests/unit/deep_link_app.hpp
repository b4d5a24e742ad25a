// An application without a window for the deep-link and second-instance tests: the deep-link
// plugin configured for "velm", and a page stand-in that records what reaches its callbacks.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/plugins/deep_link.hpp"

namespace velmora::testing {

class RecordingPage final : public shell::PageSink {
 public:
  void deliver_to_callback(std::int64_t callback_id, const shell::Json& message) override {
    messages.emplace_back(callback_id, message);
  }
  std::vector<std::pair<std::int64_t, shell::Json>> messages;
};

struct AppOptions {
  std::vector<std::string> arguments = {"/opt/velmora/velmora"};
  bool with_deep_link = true;
  std::vector<std::unique_ptr<shell::Plugin>> more_plugins;
};

inline std::unique_ptr<shell::App> make_test_app(AppOptions options = {}) {
  shell::AppBuilder builder = shell::new_app_builder();
  if (options.with_deep_link) shell::add_plugin(builder, shell::make_deep_link_plugin());
  for (auto& plugin : options.more_plugins) shell::add_plugin(builder, std::move(plugin));
  shell::CompiledContext context;
  context.configuration.identifier = "net.velmora.papp";
  context.configuration.plugins["deep-link"] = {{"desktop", {{"schemes", {"velm"}}}}};
  shell::LaunchInfo launch;
  launch.arguments = std::move(options.arguments);
  launch.working_directory = "/home/user";
  return std::make_unique<shell::App>(std::move(builder), std::move(context), std::move(launch));
}

// Registers a page listener of the deep-link event whose callback id is `handler`.
inline void listen_for_deep_links(shell::App& app, RecordingPage& page, std::int64_t handler) {
  app.attach_page(&page);
  app.events().listen(shell::kDeepLinkEvent, handler);
}

// The payloads of the deep-link events the page received.
inline std::vector<shell::Json> deep_link_payloads(const RecordingPage& page) {
  std::vector<shell::Json> payloads;
  for (const auto& [id, message] : page.messages) {
    if (message.value("event", "") == shell::kDeepLinkEvent) payloads.push_back(message["payload"]);
  }
  return payloads;
}

}  // namespace velmora::testing
