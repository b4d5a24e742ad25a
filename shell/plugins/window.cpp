/*
 * Serves the main window's commands: a table of operations that act on the window, and, for any
 * other name, a read-only fact queried from the window by that name. handle checks for the window
 * first, so each table entry may use host.window() without a null check. The plugin also supplies
 * the window-drag page script, told which attribute marks the drag region.
 */
#include "shell/plugins/window.hpp"

#include <string>

#include "shell/app/command_table.hpp"
#include "shell/page/page_scripts.hpp"

namespace shell {

namespace {

// A window operation that answers null; called only while the window exists.
template <void (WindowControl::*Operation)()>
ErrorOr<void> operate(PluginHost& host, CommandInvocation&) {
  (host.window()->*Operation)();
  return {};
}

ErrorOr<void> set_fullscreen(PluginHost& host, CommandInvocation& call) {
  auto on = TRY(flag_argument(call, "value", ""));
  host.window()->set_fullscreen(on);
  return {};
}

// Answered before the window goes, so the page hears back.
ErrorOr<void> close(PluginHost& host, CommandInvocation& call) {
  answer(call.reply, ErrorOr<void>{});
  host.window()->close();
  return {};
}

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  std::vector<std::string> page_scripts() const override {
    return {page_scripts::with_options(page_scripts::window_drag_js,
                                       {{"dragAttribute", drag_region_attribute}})};
  }

  bool handle(PluginHost& host, CommandInvocation& call) override {
    WindowControl* window = host.window();
    // Without a window, every command is claimed and answered with the same failure rather than
    // left unknown.
    if (!window) {
      answer(call.reply, ErrorOr<void>(fail("window not found")));
      return true;
    }
    if (serve_command(commands_, host, call)) return true;
    // Every other name is a read-only fact of the window, or unknown.
    Json fact = window->query(call.command);
    // A discarded fact means the window knows no such name, and returning false leaves the command
    // unhandled.
    if (fact.is_discarded()) return false;
    answer(call.reply, ErrorOr<Json>(std::move(fact)));
    return true;
  }

 private:
  // Each entry's name is the command the page sends; toggle_maximize and internal_toggle_maximize
  // run the same operation.
  CommandTable commands_{
      command("minimize", Run::kNow, operate<&WindowControl::minimize>),
      command("toggle_maximize", Run::kNow, operate<&WindowControl::toggle_maximize>),
      command("internal_toggle_maximize", Run::kNow, operate<&WindowControl::toggle_maximize>),
      command("unmaximize", Run::kNow, operate<&WindowControl::unmaximize>),
      command("set_fullscreen", Run::kNow, set_fullscreen),
      command("start_dragging", Run::kNow, operate<&WindowControl::start_dragging>),
      command("close", Run::kInOrder, close),
  };
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace shell
