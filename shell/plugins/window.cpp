#include "shell/plugins/window.hpp"

#include <string>

#include "shell/app/app.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/page/page_scripts.hpp"

namespace shell {

namespace {

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  std::vector<std::string> page_scripts() const override {
    return {page_scripts::with_options(page_scripts::window_drag_js,
                                       {{"dragAttribute", drag_region_attribute}})};
  }

  bool handle(App& app, PluginCall& call) override {
    WindowControl* window = app.window();
    const std::string& c = call.command;
    auto done = [&] { call.reply.deliver(CommandReply::success(nullptr)); };
    if (!window) {
      call.reply.deliver(CommandReply::failure("window not found"));
      return true;
    }
    if (c == "minimize") {
      window->minimize();
      done();
    } else if (c == "toggle_maximize" || c == "internal_toggle_maximize") {
      window->toggle_maximize();
      done();
    } else if (c == "unmaximize") {
      window->unmaximize();
      done();
    } else if (c == "set_fullscreen") {
      auto on = flag_argument(call, "value");
      if (!on) {
        call.reply.deliver(CommandReply::failure(on.error()));
        return true;
      }
      window->set_fullscreen(on.value());
      done();
    } else if (c == "start_dragging") {
      window->start_dragging();
      done();
    } else if (c == "close") {
      done();
      window->close();
    } else {
      Json answer = window->query(c);
      if (answer.is_discarded()) return false;
      call.reply.deliver(CommandReply::success(std::move(answer)));
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace shell
