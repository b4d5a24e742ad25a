// Argument readers and reply helpers for calls from the page: they read one named argument of a
// command handler's call or of a plugin's, with the one "invalid args" text, and turn results into
// replies (shell/app/tasks.hpp runs the asynchronous ones).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/base/json.hpp"
#include "shell/base/result.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/plugin.hpp"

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

// "invalid args `KEY` for command `COMMAND`", followed by ": REASON" when there is one: the text
// of every argument that does not fit its call.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason = {});

// Readers of one argument of a plugin call: its value when the call's args are an object holding
// `key` in the kind asked for, else the failure invalid_args_text(key, call.command, reason).
ErrorOr<std::string> text_argument(const PluginCall& call, std::string_view key,
                                   std::string_view reason = {});
// An array of strings only.
ErrorOr<std::vector<std::string>> text_list_argument(const PluginCall& call, std::string_view key,
                                                     std::string_view reason = {});
// Any JSON integer.
ErrorOr<std::int64_t> integer_argument(const PluginCall& call, std::string_view key,
                                       std::string_view reason = {});
// A JSON integer of 0 or more: an id.
ErrorOr<std::int64_t> index_argument(const PluginCall& call, std::string_view key,
                                     std::string_view reason = {});
ErrorOr<bool> flag_argument(const PluginCall& call, std::string_view key,
                            std::string_view reason = {});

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

}  // namespace shell
