// Argument readers and reply helpers for the program's command handler: they read one named
// argument of a call, turn results into replies, and run asynchronous commands on the runtime.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/invocation.hpp"
#include "shell/json.hpp"
#include "shell/result.hpp"

namespace shell {

// What a reader is given for one parameter of one call.
struct ArgumentLookup {
  std::string_view command;
  std::string_view key;
  const CommandInvocation& invocation;
  const std::optional<std::vector<std::string>>& matched_grants;

  ArgumentLookup(std::string_view command, std::string_view key,
                 const CommandInvocation& invocation)
      : command(command),
        key(key),
        invocation(invocation),
        matched_grants(invocation.matched_grants) {}
};

// The application of the calling web view; supplied by the shell, it looks at no payload.
App* read_app_handle_argument(const ArgumentLookup& lookup);

// The key's JSON string. Errors are the full page-facing text
// "invalid args `KEY` for command `COMMAND`: REASON".
ErrorOr<std::string> read_text_argument(const ArgumentLookup& lookup);
// The key's JSON array of strings, in the page's order.
ErrorOr<std::vector<std::string>> read_text_list_argument(const ArgumentLookup& lookup);

// The failure value for an error text: a JSON string holding it.
Json error_text_to_reply_value(std::string text);

// Settles the page's promise; false when the route was already spent.
bool deliver_reply(const ReplyRoute& route, CommandReply reply);
bool reply_with_text_result(const ReplyRoute& route, ErrorOr<std::string> result);
bool reply_with_empty_result(const ReplyRoute& route, ErrorOr<void> result);

// A command's result as its reply: bytes go to the page as a Uint8Array, every other value as
// JSON; an error text passes through as the failure value.
template <typename T>
CommandReply encode_command_result(ErrorOr<T> result) {
  if (!result) return CommandReply{false, error_text_to_reply_value(result.error()), {}, false};
  if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return CommandReply::of_bytes(result.release_value());
  } else {
    return CommandReply::success(Json(result.release_value()));
  }
}
CommandReply encode_command_result(ErrorOr<void> result);

// The body of an asynchronous command: given the call (owned by the task), it yields the reply.
using CommandTask = std::function<CommandReply(CommandInvocation&)>;

// Moves the call into a task on the application's async runtime. The task answers exactly once:
// with its reply, with an error reply when it throws, or with a cancellation reply when the
// runtime drops it unrun. Nothing is returned to wait on; the task cannot be cancelled.
void spawn_command_task(CommandInvocation invocation, std::string task_name, CommandTask task);

// The text for a task that ended abnormally, naming it and the failure.
std::string task_panicked_text(std::string_view task_name, std::string_view message);
std::string task_cancelled_text(std::string_view task_name);

}  // namespace shell
