#include "shell/plugins/event.hpp"

#include <string>

#include "shell/app/app.hpp"
#include "shell/ipc/ipc_arguments.hpp"

namespace shell {

namespace {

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
        call.reply.deliver(
            CommandReply::failure(invalid_args_text("event", call.command, "missing event name")));
        return true;
      }
    }
    if (call.command == "listen") {
      auto handler = integer_argument(call, "handler", "expected a callback id");
      if (!handler) {
        call.reply.deliver(CommandReply::failure(handler.error()));
        return true;
      }
      auto id = app.events().listen(event, handler.value());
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

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace shell
