/*
 * Reads named arguments from a call's JSON payload through one shared error path, and encodes a
 * void result as a reply. Each typed reader builds a Reading, which fails on a bytes payload, on a
 * payload that is not an object, or on a missing key, and then checks the value's kind. Every
 * error is wrapped by invalid_args_text, and a plugin's stated reason replaces the reason the
 * reader would tell. json_arguments and json_argument never fail: they fall back to a shared null.
 */
#include "shell/ipc/ipc_arguments.hpp"

#include <utility>
#include <variant>

namespace shell {

namespace {

// A static null returned by reference whenever there is nothing to read, so the reference stays
// valid after the call.
const Json kNull;

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of throwing.
std::string dump_text(const Json& value) {
  // An indent of -1 gives single-line output.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// How the type-mismatch reason names the value it found, e.g. "integer `5`" or "map".
std::string describe_unexpected(const Json& value) {
  // For example, 5 gives "integer `5`", and the string a gives "string \"a\"" because dump keeps
  // the quotes.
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

// One argument being read: where the reader looks and how its error reads.
class Reading {
 public:
  Reading(const CommandInvocation& call, std::string_view key, ArgumentReason reason)
      : call_(call), key_(key), reason_(reason) {}

  // The key's JSON value, or the error for a bytes payload or a missing key.
  ErrorOr<const Json*> value() const {
    const auto* json = std::get_if<Json>(&call_.payload);
    if (!json) {
      return error_for("command " + std::string(call_.command) + " expected a value for key " +
                       std::string(key_) + " but the IPC call used a bytes payload");
    }
    // An array or scalar payload skips the lookup and falls through to the missing-key error.
    if (json->is_object()) {
      auto it = json->find(key_);
      if (it != json->end()) return &*it;
    }
    return error_for("command " + std::string(call_.command) + " missing required key " +
                     std::string(key_));
  }

  // The error for `found`, which is not of the kind `expected` names.
  Failure mismatch(const Json& found, std::string_view expected) const {
    return error_for("invalid type: " + describe_unexpected(found) + ", expected " +
                     std::string(expected));
  }

 private:
  // A stated reason replaces the one the reader tells.
  Failure error_for(const std::string& told) const {
    // A stated reason that is empty gives the bare "invalid args `KEY` for command `CMD`", because
    // invalid_args_text appends nothing for an empty reason.
    return fail(invalid_args_text(key_, call_.command, reason_ ? *reason_ : told));
  }

  const CommandInvocation& call_;
  std::string_view key_;
  ArgumentReason reason_;
};

// The key's value when `is_kind` holds for it.
template <typename T>
ErrorOr<T> read_kind(const CommandInvocation& call, std::string_view key, ArgumentReason reason,
                     bool (Json::*is_kind)() const noexcept, std::string_view expected) {
  Reading reading(call, key, reason);
  // TRY returns the missing-key or bytes-payload error early; otherwise the pointer refers into
  // the call's payload.
  const Json& json = *TRY(reading.value());
  // The member-function pointer picks the kind test, such as is_string or is_boolean, so the
  // conversion below only runs on a value of the right kind.
  if (!(json.*is_kind)()) return reading.mismatch(json, expected);
  return json.get<T>();
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`");
  if (!reason.empty()) text.append(": ").append(reason);
  return text;
}

ErrorOr<std::string> text_argument(const CommandInvocation& call, std::string_view key,
                                   ArgumentReason reason) {
  return read_kind<std::string>(call, key, reason, &Json::is_string, "a string");
}

ErrorOr<std::vector<std::string>> text_list_argument(const CommandInvocation& call,
                                                     std::string_view key, ArgumentReason reason) {
  Reading reading(call, key, reason);
  const Json& json = *TRY(reading.value());
  if (!json.is_array()) return reading.mismatch(json, "a sequence");
  std::vector<std::string> items;
  items.reserve(json.size());
  for (const Json& item : json) {
    // Fails on the first element that is not a string, naming that element and "a string" rather
    // than the whole array.
    if (!item.is_string()) return reading.mismatch(item, "a string");
    items.push_back(item.get<std::string>());
  }
  return items;
}

ErrorOr<std::int64_t> integer_argument(const CommandInvocation& call, std::string_view key,
                                       ArgumentReason reason) {
  // is_number_integer accepts both signed and unsigned JSON integers, while a float such as 5.0
  // fails.
  return read_kind<std::int64_t>(call, key, reason, &Json::is_number_integer, "i64");
}

ErrorOr<std::int64_t> index_argument(const CommandInvocation& call, std::string_view key,
                                     ArgumentReason reason) {
  Reading reading(call, key, reason);
  const Json& json = *TRY(reading.value());
  // Only a negative integer is rejected here. For example, -1 gives "invalid type: integer `-1`,
  // expected u32", and a float fails the first test.
  if (!json.is_number_integer() || json.get<std::int64_t>() < 0)
    return reading.mismatch(json, "u32");
  return json.get<std::int64_t>();
}

ErrorOr<bool> flag_argument(const CommandInvocation& call, std::string_view key,
                            ArgumentReason reason) {
  return read_kind<bool>(call, key, reason, &Json::is_boolean, "a boolean");
}

const Json& json_arguments(const CommandInvocation& call) {
  const auto* json = std::get_if<Json>(&call.payload);
  return json ? *json : kNull;
}

const Json& json_argument(const CommandInvocation& call, std::string_view key) {
  const Json& args = json_arguments(call);
  // An array, a scalar, or the null that stands for a bytes payload all give null.
  if (!args.is_object()) return kNull;
  auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

Json error_text_to_reply_value(std::string text) { return Json(std::move(text)); }

CommandReply encode_command_result(ErrorOr<void> result) {
  // A void success replies with a null value; a failure carries the error text as a JSON string.
  if (!result) return CommandReply{false, error_text_to_reply_value(result.error()), {}, false};
  return CommandReply::success(nullptr);
}

}  // namespace shell
