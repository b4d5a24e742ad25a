// The readers of a call's arguments, for native and plugin commands alike: each reads one named
// argument of the call, with the one "invalid args" text, and the result's encoding as a reply.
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

namespace shell {

// "invalid args `KEY` for command `COMMAND`", followed by ": REASON" when there is one: the text
// of every argument that does not fit its call.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason = {});

// The reason an argument error gives. Plugin commands state theirs (or none: an empty text);
// the native commands leave it to the reader, which tells what it found: a missing key, a bytes
// payload, or "invalid type: FOUND, expected WANTED".
using ArgumentReason = std::optional<std::string_view>;
inline constexpr ArgumentReason kToldReason = std::nullopt;

// Each reader gives the value of `key` when the call's arguments are a JSON object holding it in
// the kind asked for, else invalid_args_text(key, call.command, reason).
ErrorOr<std::string> text_argument(const CommandInvocation& call, std::string_view key,
                                   ArgumentReason reason);
// An array of strings only, in the page's order.
ErrorOr<std::vector<std::string>> text_list_argument(const CommandInvocation& call,
                                                     std::string_view key, ArgumentReason reason);
// Any JSON integer.
ErrorOr<std::int64_t> integer_argument(const CommandInvocation& call, std::string_view key,
                                       ArgumentReason reason);
// A JSON integer of 0 or more: an id.
ErrorOr<std::int64_t> index_argument(const CommandInvocation& call, std::string_view key,
                                     ArgumentReason reason);
ErrorOr<bool> flag_argument(const CommandInvocation& call, std::string_view key,
                            ArgumentReason reason);
// The whole arguments as JSON, for commands that read a shape of their own; null for a call with
// a bytes payload.
const Json& json_arguments(const CommandInvocation& call);
// The key's value, or null when the arguments are no object or lack it.
const Json& json_argument(const CommandInvocation& call, std::string_view key);

// The failure value for an error text: a JSON string holding it.
Json error_text_to_reply_value(std::string text);

// A command's result as its reply: bytes go to the page as a Uint8Array, every other value as
// JSON; an error text passes through as the failure value.
template <typename T>
CommandReply encode_command_result(ErrorOr<T> result) {
  if (!result) return CommandReply{false, error_text_to_reply_value(result.error()), {}, false};
  if constexpr (std::is_same_v<T, CommandReply>) {
    return result.release_value();
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return CommandReply::of_bytes(result.release_value());
  } else {
    return CommandReply::success(Json(result.release_value()));
  }
}
CommandReply encode_command_result(ErrorOr<void> result);

// Settles the page's promise with a command's result: the one way a result becomes the reply.
// False when the route was already spent.
template <typename T>
bool answer(const ReplyRoute& route, ErrorOr<T> result) {
  return route.deliver(encode_command_result(std::move(result)));
}
inline bool answer(const ReplyRoute& route, ErrorOr<void> result) {
  return route.deliver(encode_command_result(std::move(result)));
}

}  // namespace shell
