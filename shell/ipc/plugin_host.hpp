// What a plugin and a command may ask of the application they run in: its context and launch,
// the page's events and callbacks, the window, the managed state, the runtime and the writer.
// Defined here, below the application, so that the call vocabulary needs no App (shell/app/
// implements it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/base/json.hpp"
#include "shell/base/ordered_writer.hpp"
#include "shell/base/runtime.hpp"
#include "shell/context/context.hpp"
#include "shell/ipc/event_bus.hpp"
#include "shell/ipc/resources.hpp"

namespace shell {

class Plugin;

// The main window's operations that plugins and the page's title bar rely on (main thread only).
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void start_dragging() = 0;
  virtual void close() = 0;
  virtual Json query(std::string_view what) = 0;  // read-only window facts, null when unknown
};

struct LaunchInfo {
  std::vector<std::string> arguments;  // argv, the program's path first
  std::filesystem::path working_directory;
  bool automation = false;  // started with --automation
};

class PluginHost {
 public:
  virtual const CompiledContext& context() const = 0;
  const ShellConfiguration& config() const { return context().configuration; }
  virtual const LaunchInfo& launch() const = 0;
  virtual AsyncRuntime& runtime() = 0;
  virtual OrderedWriter& writer() = 0;
  virtual EventBus& events() = 0;
  virtual ResourceTable& resources() = 0;
  virtual Plugin* find_plugin(std::string_view name) const = 0;

  // One value per type, registered with the builder; null when none was.
  template <typename T>
  T* state() const {
    return static_cast<T*>(managed_state(std::type_index(typeid(T))));
  }

  // Thread-safe: runs `job` on the main loop.
  virtual void post_to_main(std::function<void()> job) const = 0;
  // Thread-safe: hands `message` to the page callback `callback_id` on the main loop, if the
  // page of `page` (a page_generation()) is still the one shown.
  virtual void send_to_callback(std::int64_t callback_id, Json message,
                                std::uint64_t page) const = 0;
  // Main thread: counts the pages ended so far; a callback id means something only within one.
  virtual std::uint64_t page_generation() const = 0;
  // Main thread: delivers an event to every page listener of `event`.
  virtual void emit_event(const std::string& event, const Json& payload) = 0;
  // Main thread: the main window, or null before it exists (and in tests).
  virtual WindowControl* window() const = 0;
  virtual void request_exit(int code) = 0;

 protected:
  ~PluginHost() = default;

 private:
  virtual void* managed_state(std::type_index type) const = 0;
};

}  // namespace shell
