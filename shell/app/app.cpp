/*
 * Runs the application: owns context, plugins, managed state and worker runtime, and carries
 * messages and events back to the page on the main thread. Page endings go through PageLifetime:
 * the constructor registers two, clearing event listeners and telling each plugin its page ended,
 * and send_to_callback compares a message's page with PageLifetime's generation so messages for an
 * ended page are dropped.
 */
#include "shell/app/app.hpp"

#include <thread>

namespace shell {

App::App(AppBuilder builder, CompiledContext context, LaunchInfo launch)
    : context_(std::move(context)),
      launch_(std::move(launch)),
      plugins_(std::move(builder.plugins)),
      states_(std::move(builder.states)),
      command_handler_(std::move(builder.command_handler)),
      setup_hook_(std::move(builder.setup_hook)),
      runtime_(std::max(4u, std::thread::hardware_concurrency()), 4) {
  page_lifetime_.on_end(PageLifetime::Ending::kListeners, [this] { events_.clear(); });
  page_lifetime_.on_end(PageLifetime::Ending::kPluginShares, [this] {
    for (auto& plugin : plugins_) plugin->page_ended(*this);
  });
}

App::~App() = default;

Plugin* App::find_plugin(std::string_view name) const {
  for (auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

void* App::managed_state(std::type_index type) const {
  auto it = states_.find(type);
  // Returns the stored object for its exact type as an untyped pointer, or null when nothing was
  // managed under that type.
  return it == states_.end() ? nullptr : it->second.get();
}

ErrorOr<InitOutcome> App::initialize_plugins() {
  for (auto& plugin : plugins_) {
    auto outcome = plugin->initialize(*this);
    if (!outcome) {
      return fail("plugin " + std::string(plugin->name()) + ": " + outcome.error());
    }
    if (outcome.value().exit_process) return outcome;
  }
  return InitOutcome{};
}

ErrorOr<void> App::run_setup_hook() {
  if (!setup_hook_) return {};
  return setup_hook_(*this);
}

void App::post_to_main(std::function<void()> job) const {
  if (poster_) {
    poster_(std::move(job));
  } else {
    job();
  }
}

void App::send_to_callback(std::int64_t callback_id, Json message, std::uint64_t page) const {
  post_to_main([this, callback_id, message = std::move(message), page] {
    if (page_ && page == page_lifetime_.generation())
      page_->deliver_to_callback(callback_id, message);
  });
}

void App::emit_event(const std::string& event, const Json& payload) {
  for (const auto& listener : events_.listeners(event)) {
    // With no page attached, listeners are walked but nothing is delivered.
    if (page_) {
      page_->deliver_to_callback(
          listener.handler, {{"event", event}, {"id", listener.event_id}, {"payload", payload}});
    }
  }
}

void App::request_exit(int code) {
  // on_exit is optional; the flag and code are recorded whether or not it is set.
  exit_requested_ = true;
  exit_code_ = code;
  if (on_exit) on_exit(code);
}

}  // namespace shell
