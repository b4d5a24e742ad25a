// The running application: context, plugins, managed state, runtime, events and the route to the
// page. The GTK backend (shell/gtk/) gives it a window and a web view; tests run it without.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/app/app_builder.hpp"
#include "shell/base/ordered_writer.hpp"
#include "shell/base/runtime.hpp"
#include "shell/context/context.hpp"
#include "shell/ipc/event_bus.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/plugin.hpp"
#include "shell/ipc/plugin_host.hpp"
#include "shell/ipc/resources.hpp"
#include "shell/page/page_lifetime.hpp"

namespace shell {

// How messages reach callbacks registered by the page (main thread only).
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void deliver_to_callback(std::int64_t callback_id, const Json& message) = 0;
};

class App final : public PluginHost {
 public:
  using MainPoster = std::function<void(std::function<void()>)>;

  App(AppBuilder builder, CompiledContext context, LaunchInfo launch);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const CompiledContext& context() const override { return context_; }
  const LaunchInfo& launch() const override { return launch_; }
  AsyncRuntime& runtime() override { return runtime_; }
  OrderedWriter& writer() override { return writer_; }
  EventBus& events() override { return events_; }
  ResourceTable& resources() override { return resources_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  Plugin* find_plugin(std::string_view name) const override;

  // Initialises the plugins in list order; an outcome that asks to exit stops the list there.
  ErrorOr<InitOutcome> initialize_plugins();
  ErrorOr<void> run_setup_hook();

  // The program's handler of native commands (shell/app/router.hpp routes the calls).
  const CommandHandler& command_handler() const { return command_handler_; }

  void post_to_main(std::function<void()> job) const override;
  void send_to_callback(std::int64_t callback_id, Json message, std::uint64_t page) const override;
  void emit_event(const std::string& event, const Json& payload) override;

  void attach_page(PageSink* sink) { page_ = sink; }
  // Main thread: the page's life. The backend tells it what the web view saw; the application's
  // event listeners and the plugins' shares end with each page through it.
  PageLifetime& page_lifetime() { return page_lifetime_; }
  const PageLifetime& page_lifetime() const { return page_lifetime_; }
  // Main thread: the page shown so far has ended (PageLifetime::end).
  void end_page() { page_lifetime_.end(); }
  std::uint64_t page_generation() const override { return page_lifetime_.generation(); }
  void attach_window(WindowControl* window) { window_ = window; }
  void set_main_poster(MainPoster poster) { poster_ = std::move(poster); }
  WindowControl* window() const override { return window_; }

  void request_exit(int code) override;
  bool exit_requested() const { return exit_requested_; }
  int exit_code() const { return exit_code_; }
  std::function<void(int)> on_exit;  // set by the backend

 private:
  void* managed_state(std::type_index type) const override;

  CompiledContext context_;
  LaunchInfo launch_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  CommandHandler command_handler_;
  SetupHook setup_hook_;
  EventBus events_;
  ResourceTable resources_;
  PageSink* page_ = nullptr;
  PageLifetime page_lifetime_;
  WindowControl* window_ = nullptr;
  MainPoster poster_;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  OrderedWriter writer_;  // after the poster its jobs answer through
  AsyncRuntime runtime_;  // last: its threads stop first, before the state they may touch
};

}  // namespace shell
