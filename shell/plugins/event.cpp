/*
 * Implements the "event" plugin's commands over the host's event registry. listen registers a page
 * callback id under a named event and answers the registry's listener id, and unlisten removes it.
 * emit and emit_to both send a payload through the host.
 */
#include "shell/plugins/event.hpp"

#include <string>

#include "shell/app/command_table.hpp"

namespace shell {

namespace {

// The event's name: every command of this plugin needs one that is not empty.
ErrorOr<std::string> event_name(const CommandInvocation& call) {
  const Json& event = json_argument(call, "event");
  if (!event.is_string() || event.get<std::string>().empty())
    return fail(invalid_args_text("event", call.command, "missing event name"));
  return event.get<std::string>();
}

ErrorOr<Json> listen(PluginHost& host, CommandInvocation& call) {
  auto event = TRY(event_name(call));
  // TRY hands the argument error back to the page before any listener is registered.
  auto handler = TRY(integer_argument(call, "handler", "expected a callback id"));
  return Json(host.events().listen(event, handler));
}

ErrorOr<void> unlisten(PluginHost& host, CommandInvocation& call) {
  auto event = TRY(event_name(call));
  const Json& id = json_argument(call, "eventId");
  // A missing or non-integer eventId is ignored, and the call still succeeds.
  if (id.is_number_integer()) host.events().unlisten(event, id.get<std::int64_t>());
  return {};
}

ErrorOr<void> emit(PluginHost& host, CommandInvocation& call) {
  auto event = TRY(event_name(call));
  host.emit_event(event, json_argument(call, "payload"));
  return {};
}

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() {
  // emit_to shares emit's handler, so it reads no argument other than event and payload.
  return std::make_unique<TablePlugin>("event", CommandTable{
                                                    command("listen", Run::kNow, listen),
                                                    command("unlisten", Run::kNow, unlisten),
                                                    command("emit", Run::kNow, emit),
                                                    command("emit_to", Run::kNow, emit),
                                                });
}

}  // namespace shell
