/*
 * Argument readers look up one named key in the call's JSON payload through find_value, check its
 * JSON type and build page-facing errors as argument_error wrapping a type_mismatch reason. The
 * reply helpers turn an ErrorOr into a CommandReply, with the error text as a JSON string, and
 * pass it to the call's route. spawn_command_task moves the call into a shared PendingTask.
 * PendingTask answers from run when it runs, and from its destructor when it never ran.
 */
#include "shell/ipc_arguments.hpp"

#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include "shell/app.hpp"

namespace shell {

namespace {

// Example: key "path", command "open" gives "invalid args `path` for command `open`: " followed by
// the reason.
std::string argument_error(const ArgumentLookup& lookup, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(lookup.key).append("` for command `").append(lookup.command).append("`: ");
  text.append(reason);
  return text;
}

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of throwing.
std::string dump_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// How the type-mismatch reason names the value it found, e.g. "integer `5`" or "map".
std::string describe_unexpected(const Json& value) {
  // Strings are dumped with their quotes, so "a" reads as string "a"; binary and discarded values
  // fall to "value".
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + dump_text(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + dump_text(value) + "`";
    case Json::value_t::string:
      return "string " + dump_text(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Example: found 5, expected "a string" gives "invalid type: integer `5`, expected a string".
std::string type_mismatch(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

// The key's JSON value, or the reason it cannot be had.
ErrorOr<const Json*> find_value(const ArgumentLookup& lookup) {
  // A bytes payload has no keys, so no argument can be read from it.
  const auto* json = std::get_if<Json>(&lookup.invocation.payload);
  if (!json) {
    std::string reason = "command ";
    reason.append(lookup.command).append(" expected a value for key ").append(lookup.key);
    reason.append(" but the IPC call used a bytes payload");
    return fail(argument_error(lookup, reason));
  }
  // A payload that is not an object fails with the same missing-key reason as an absent key; the
  // returned pointer points into the invocation's payload.
  if (json->is_object()) {
    auto it = json->find(lookup.key);
    if (it != json->end()) return &*it;
  }
  std::string reason = "command ";
  reason.append(lookup.command).append(" missing required key ").append(lookup.key);
  return fail(argument_error(lookup, reason));
}

// Answers the call once, whatever happens to the task: run, thrown out of, or dropped unrun.
class PendingTask {
 public:
  PendingTask(CommandInvocation invocation, std::string name, CommandTask task)
      : invocation_(std::move(invocation)), name_(std::move(name)), task_(std::move(task)) {}
  PendingTask(const PendingTask&) = delete;
  PendingTask& operator=(const PendingTask&) = delete;
  // If run never delivered, because the runtime dropped the closure or there was no application,
  // the call is answered as cancelled; the spent check keeps an already answered call from a
  // second reply.
  ~PendingTask() {
    if (!invocation_.reply.spent()) {
      deliver_reply(invocation_.reply, CommandReply::failure(task_cancelled_text(name_)));
    }
  }

  void run() {
    CommandReply reply;
    // Catching here means a throwing task still answers; only std::exception carries a message
    // into the text.
    try {
      reply = task_(invocation_);
    } catch (const std::exception& error) {
      reply = CommandReply::failure(task_panicked_text(name_, error.what()));
    } catch (...) {
      reply = CommandReply::failure(task_panicked_text(name_, {}));
    }
    deliver_reply(invocation_.reply, std::move(reply));
  }

 private:
  CommandInvocation invocation_;
  std::string name_;
  CommandTask task_;
};

}  // namespace

// Reads no payload key, so it cannot fail.
App* read_app_handle_argument(const ArgumentLookup& lookup) {
  return lookup.invocation.webview.app;
}

ErrorOr<std::string> read_text_argument(const ArgumentLookup& lookup) {
  const Json& json = *TRY(find_value(lookup));
  if (!json.is_string()) return fail(argument_error(lookup, type_mismatch(json, "a string")));
  return json.get<std::string>();
}

ErrorOr<std::vector<std::string>> read_text_list_argument(const ArgumentLookup& lookup) {
  const Json& json = *TRY(find_value(lookup));
  if (!json.is_array()) return fail(argument_error(lookup, type_mismatch(json, "a sequence")));
  std::vector<std::string> items;
  // The first non-string item fails the whole read: ["a", 1] gives "invalid type: integer `1`,
  // expected a string".
  items.reserve(json.size());
  for (const Json& item : json) {
    if (!item.is_string()) return fail(argument_error(lookup, type_mismatch(item, "a string")));
    items.push_back(item.get<std::string>());
  }
  return items;
}

Json error_text_to_reply_value(std::string text) { return Json(std::move(text)); }

bool deliver_reply(const ReplyRoute& route, CommandReply reply) {
  return route.deliver(std::move(reply));
}

bool reply_with_text_result(const ReplyRoute& route, ErrorOr<std::string> result) {
  return deliver_reply(route, encode_command_result(std::move(result)));
}

bool reply_with_empty_result(const ReplyRoute& route, ErrorOr<void> result) {
  return deliver_reply(route, encode_command_result(std::move(result)));
}

CommandReply encode_command_result(ErrorOr<void> result) {
  // A failure reply carrying the error text as a JSON string; success carries JSON null.
  if (!result) return CommandReply{false, error_text_to_reply_value(result.error()), {}, false};
  return CommandReply::success(nullptr);
}

void spawn_command_task(CommandInvocation invocation, std::string task_name, CommandTask task) {
  // Read before the invocation is moved into the task, after which it is empty.
  App* app = invocation.webview.app;
  // Made before the app check, so a missing application still ends in the destructor's
  // cancellation reply; shared ownership keeps it alive as long as any copy of the closure does.
  auto pending =
      std::make_shared<PendingTask>(std::move(invocation), std::move(task_name), std::move(task));
  // Without an application there is no runtime; the pending task answers as cancelled.
  if (!app) return;
  app->runtime().spawn([pending] { pending->run(); });
}

std::string task_panicked_text(std::string_view task_name, std::string_view message) {
  std::string text = "task ";
  text.append(task_name).append(" panicked");
  // Example: "save" with "disk full" gives: task save panicked with message "disk full"; an empty
  // message leaves the clause out.
  if (!message.empty()) text.append(" with message ").append(dump_text(Json(message)));
  return text;
}

std::string task_cancelled_text(std::string_view task_name) {
  return "task " + std::string(task_name) + " was cancelled";
}

}  // namespace shell
