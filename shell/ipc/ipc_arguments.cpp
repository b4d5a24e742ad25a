#include "shell/ipc/ipc_arguments.hpp"

#include <utility>
#include <variant>

namespace shell {

namespace {

std::string argument_error(const ArgumentLookup& lookup, std::string_view reason) {
  return invalid_args_text(lookup.key, lookup.command, reason);
}

// The key's value in a plugin call's args, when they are an object holding it.
const Json* plugin_argument(const PluginCall& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

Failure plugin_argument_error(const PluginCall& call, std::string_view key,
                              std::string_view reason) {
  return fail(invalid_args_text(key, call.command, reason));
}

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of throwing.
std::string dump_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// How the type-mismatch reason names the value it found, e.g. "integer `5`" or "map".
std::string describe_unexpected(const Json& value) {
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

std::string type_mismatch(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

// The key's JSON value, or the reason it cannot be had.
ErrorOr<const Json*> find_value(const ArgumentLookup& lookup) {
  const auto* json = std::get_if<Json>(&lookup.invocation.payload);
  if (!json) {
    std::string reason = "command ";
    reason.append(lookup.command).append(" expected a value for key ").append(lookup.key);
    reason.append(" but the IPC call used a bytes payload");
    return fail(argument_error(lookup, reason));
  }
  if (json->is_object()) {
    auto it = json->find(lookup.key);
    if (it != json->end()) return &*it;
  }
  std::string reason = "command ";
  reason.append(lookup.command).append(" missing required key ").append(lookup.key);
  return fail(argument_error(lookup, reason));
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`");
  if (!reason.empty()) text.append(": ").append(reason);
  return text;
}

ErrorOr<std::string> text_argument(const PluginCall& call, std::string_view key,
                                   std::string_view reason) {
  const Json* value = plugin_argument(call, key);
  if (!value || !value->is_string()) return plugin_argument_error(call, key, reason);
  return value->get<std::string>();
}

ErrorOr<std::vector<std::string>> text_list_argument(const PluginCall& call, std::string_view key,
                                                     std::string_view reason) {
  const Json* value = plugin_argument(call, key);
  if (!value || !value->is_array()) return plugin_argument_error(call, key, reason);
  std::vector<std::string> items;
  for (const Json& item : *value) {
    if (!item.is_string()) return plugin_argument_error(call, key, reason);
    items.push_back(item.get<std::string>());
  }
  return items;
}

ErrorOr<std::int64_t> integer_argument(const PluginCall& call, std::string_view key,
                                       std::string_view reason) {
  const Json* value = plugin_argument(call, key);
  if (!value || !value->is_number_integer()) return plugin_argument_error(call, key, reason);
  return value->get<std::int64_t>();
}

ErrorOr<std::int64_t> index_argument(const PluginCall& call, std::string_view key,
                                     std::string_view reason) {
  auto value = integer_argument(call, key, reason);
  if (value && value.value() < 0) return plugin_argument_error(call, key, reason);
  return value;
}

ErrorOr<bool> flag_argument(const PluginCall& call, std::string_view key, std::string_view reason) {
  const Json* value = plugin_argument(call, key);
  if (!value || !value->is_boolean()) return plugin_argument_error(call, key, reason);
  return value->get<bool>();
}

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
  if (!result) return CommandReply{false, error_text_to_reply_value(result.error()), {}, false};
  return CommandReply::success(nullptr);
}

}  // namespace shell
