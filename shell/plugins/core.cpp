#include "shell/plugins/core.hpp"

#include <string>

#include "shell/app.hpp"
#include "shell/plugins/path.hpp"

namespace shell {

namespace {

CommandReply unsupported(const std::string& plugin, const std::string& command) {
  return CommandReply::failure("plugin:" + plugin + "|" + command +
                               " is not supported on this platform");
}

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  std::vector<std::string> page_scripts() const override {
    // Dragging the title bar moves the window; a double click toggles maximisation. Controls
    // inside the bar keep their own clicks.
    std::string attribute = drag_region_attribute;
    return {R"JS((() => {
  if (window.top !== window) return;
  let pressed = null;
  const call = (command) => {
    const bridge = window.ipc_bridge;
    if (bridge) bridge.invoke("plugin:window|" + command, { label: bridge.metadata.currentWindow.label }).catch(() => {});
  };
  document.addEventListener("mousedown", (event) => {
    pressed = null;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest("[)JS" +
            attribute + R"JS(]")) return;
    if (event.target.closest("button, a, input, textarea, select, [role=button]")) return;
    event.preventDefault();
    if (event.detail === 2) call("internal_toggle_maximize");
    else pressed = { x: event.screenX, y: event.screenY };
  });
  // The move starts once the pointer moves with the button held, so a double click is never
  // taken for the start of a drag.
  document.addEventListener("mousemove", (event) => {
    if (!pressed) return;
    if ((event.buttons & 1) === 0) { pressed = null; return; }
    if (Math.abs(event.screenX - pressed.x) + Math.abs(event.screenY - pressed.y) < 3) return;
    pressed = null;
    call("start_dragging");
  });
  document.addEventListener("mouseup", () => { pressed = null; });
})();
)JS"};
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
      if (!call.args.is_object() || !call.args.contains("value") ||
          !call.args["value"].is_boolean()) {
        call.reply.deliver(
            CommandReply::failure("invalid args `value` for command `set_fullscreen`"));
        return true;
      }
      window->set_fullscreen(call.args["value"].get<bool>());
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

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(App& app, PluginCall& call) override {
    if (call.command == "version") {
      call.reply.deliver(CommandReply::success(app.config().version));
    } else if (call.command == "name") {
      call.reply.deliver(CommandReply::success(app.config().product_name));
    } else if (call.command == "shell_version") {
      call.reply.deliver(CommandReply::success(kShellVersion));
    } else {
      return false;
    }
    return true;
  }
  static constexpr const char* kShellVersion = "1.0.0";
};

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool handle(App& app, PluginCall& call) override {
    const Json& a = call.args;
    auto text = [&](const char* key) -> std::string {
      return a.is_object() && a.contains(key) && a[key].is_string() ? a[key].get<std::string>()
                                                                    : "";
    };
    std::string event = text("event");
    if (call.command == "listen" || call.command == "unlisten" || call.command == "emit" ||
        call.command == "emit_to") {
      if (event.empty()) {
        call.reply.deliver(CommandReply::failure("invalid args `event` for command `" +
                                                 call.command + "`: missing event name"));
        return true;
      }
    }
    if (call.command == "listen") {
      if (!a.contains("handler") || !a["handler"].is_number_integer()) {
        call.reply.deliver(CommandReply::failure(
            "invalid args `handler` for command `listen`: expected a callback id"));
        return true;
      }
      auto id = app.events().listen(event, a["handler"].get<std::int64_t>());
      call.reply.deliver(CommandReply::success(id));
    } else if (call.command == "unlisten") {
      if (a.contains("eventId") && a["eventId"].is_number_integer()) {
        app.events().unlisten(event, a["eventId"].get<std::int64_t>());
      }
      call.reply.deliver(CommandReply::success(nullptr));
    } else if (call.command == "emit" || call.command == "emit_to") {
      app.emit_event(event, a.contains("payload") ? a["payload"] : Json());
      call.reply.deliver(CommandReply::success(nullptr));
    } else {
      return false;
    }
    return true;
  }
};

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool handle(App& app, PluginCall& call) override {
    if (call.command != "close") return false;
    if (!call.args.is_object() || !call.args.contains("rid") ||
        !call.args["rid"].is_number_unsigned()) {
      call.reply.deliver(CommandReply::failure("invalid args `rid` for command `close`"));
      return true;
    }
    if (!app.resources().close(call.args["rid"].get<std::uint32_t>())) {
      call.reply.deliver(CommandReply::failure("resource id is invalid"));
      return true;
    }
    call.reply.deliver(CommandReply::success(nullptr));
    return true;
  }
};

// Admitted by the grants but without a backend here: a clear error rather than a refusal.
class UnsupportedPlugin final : public Plugin {
 public:
  explicit UnsupportedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(App&, PluginCall& call) override {
    call.reply.deliver(unsupported(name_, call.command));
    return true;
  }

 private:
  std::string name_;
};

class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool handle(App& app, PluginCall& call) override {
    WindowControl* window = app.window();
    if (call.command == "get_all_webviews") {
      call.reply.deliver(
          CommandReply::success(Json::array({{{"windowLabel", "main"}, {"label", "main"}}})));
    } else if (call.command == "webview_size" && window) {
      call.reply.deliver(CommandReply::success(window->query("inner_size")));
    } else if (call.command == "webview_position") {
      call.reply.deliver(CommandReply::success({{"x", 0}, {"y", 0}}));
    } else if (call.command == "internal_toggle_devtools") {
      call.reply.deliver(CommandReply::success(nullptr));
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<WindowPlugin>());
  plugins.push_back(std::make_unique<AppPlugin>());
  plugins.push_back(std::make_unique<EventPlugin>());
  plugins.push_back(std::make_unique<ResourcesPlugin>());
  plugins.push_back(std::make_unique<WebviewPlugin>());
  plugins.push_back(make_path_plugin());
  for (const char* name : {"image", "menu", "tray"}) {
    plugins.push_back(std::make_unique<UnsupportedPlugin>(name));
  }
  return plugins;
}

}  // namespace shell
