/*
 * Runs the application: owns its context, plugins, state and worker runtime, routes page calls to
 * plugins or to the program's handler, and carries messages and events back to the page on the
 * main thread. Calls to "plugin:" keys pass resolve_access before their plugin sees them, and
 * every failure answers through the call's reply. page_generation_ tags each page so that messages
 * queued for a page that has since ended are dropped.
 */
#include "shell/app.hpp"

#include <exception>
#include <thread>

#include "shell/platform/paths.hpp"

namespace shell {

namespace {
std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
}  // namespace

App::App(AppBuilder builder, CompiledContext context, LaunchInfo launch)
    : context_(std::move(context)),
      launch_(std::move(launch)),
      plugins_(std::move(builder.plugins)),
      states_(std::move(builder.states)),
      command_handler_(std::move(builder.command_handler)),
      setup_hook_(std::move(builder.setup_hook)),
      runtime_(std::max(4u, std::thread::hardware_concurrency()), 4) {}

App::~App() = default;

Plugin* App::find_plugin(std::string_view name) const {
  for (auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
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

void App::route_call(CommandInvocation invocation, bool local_page) {
  // Copied before the invocation is handed on, so every failure path below can still answer.
  ReplyRoute reply = invocation.reply;
  const std::string key = invocation.command;  // the handler takes the invocation
  if (key.starts_with(kPluginKeyPrefix)) {
    auto parsed = parse_plugin_command_key(key);
    if (!parsed) {
      reply.deliver(CommandReply::failure(not_found(key)));
      return;
    }
    // The ACL is checked before the plugin is looked up, so a refused key answers with the refusal
    // even when no such plugin exists.
    auto admitted =
        resolve_access(context_.access, key, invocation.webview.window_label, local_page);
    if (!admitted) {
      reply.deliver(CommandReply::failure(admitted.error()));
      return;
    }
    Plugin* plugin = find_plugin(parsed->plugin);
    if (!plugin) {
      reply.deliver(CommandReply::failure(not_found(key)));
      return;
    }
    PluginCall call;
    call.command = std::string(parsed->command);
    // The payload is either JSON arguments or raw bytes; bytes_payload tells the plugin which
    // field holds it.
    if (auto* json = std::get_if<Json>(&invocation.payload)) {
      call.args = std::move(*json);
    } else {
      call.bytes = std::move(std::get<std::vector<std::uint8_t>>(invocation.payload));
      call.bytes_payload = true;
    }
    call.webview = invocation.webview;
    call.scope = admitted.release_value();
    call.reply = reply;
    try {
      // A plugin returning false for a command it does not know answers "not found"; a thrown
      // exception becomes a failure carrying its message.
      if (!plugin->handle(*this, call)) reply.deliver(CommandReply::failure(not_found(key)));
    } catch (const std::exception& error) {
      reply.deliver(CommandReply::failure(error.what()));
    }
    return;
  }
  try {
    if (!command_handler_ || !command_handler_(std::move(invocation))) {
      reply.deliver(CommandReply::failure(not_found(key)));
    }
  } catch (const std::exception& error) {
    reply.deliver(CommandReply::failure(error.what()));
  }
}

void App::post_to_main(std::function<void()> job) const {
  // Without a poster the job runs at once on the calling thread.
  if (poster_) {
    poster_(std::move(job));
  } else {
    job();
  }
}

void App::send_to_callback(std::int64_t callback_id, Json message, std::uint64_t page) const {
  // A message tagged with page 3 is dropped if end_page has moved the generation to 4 before the
  // job runs.
  post_to_main([this, callback_id, message = std::move(message), page] {
    if (page_ && page == page_generation_) page_->deliver_to_callback(callback_id, message);
  });
}

void App::end_page() {
  // The generation moves first so messages already queued for the old page are dropped, then the
  // old page's listeners and plugin shares go.
  ++page_generation_;
  events_.clear();
  for (auto& plugin : plugins_) plugin->page_ended(*this);
}

void App::emit_event(const std::string& event, const Json& payload) {
  for (const auto& listener : events_.listeners(event)) {
    if (page_) {
      page_->deliver_to_callback(
          listener.handler, {{"event", event}, {"id", listener.event_id}, {"payload", payload}});
    }
  }
}

namespace {

ErrorOr<std::filesystem::path> profile_base(const std::string& identifier) {
  auto base = platform::roaming_app_data_dir();
  // Without a home the profile may not go to a folder others share: cookies are kept there.
  if (!base) base = platform::private_runtime_dir(identifier);
  if (!base) return fail("no folder for the web view's data: " + base.error());
  return base;
}

}  // namespace

ErrorOr<std::filesystem::path> App::profile_dir() const {
  const std::string& identifier = context_.configuration.identifier;
  // The profile folder is "<base>/<identifier>-webview"; former_profile_dir names
  // "<base>/<identifier>/webview".
  return TRY(profile_base(identifier)) / (identifier + "-webview");
}

ErrorOr<std::filesystem::path> App::former_profile_dir() const {
  const std::string& identifier = context_.configuration.identifier;
  return TRY(profile_base(identifier)) / identifier / "webview";
}

void App::request_exit(int code) {
  exit_requested_ = true;
  exit_code_ = code;
  if (on_exit) on_exit(code);
}

}  // namespace shell
