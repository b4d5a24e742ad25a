/*
 * Turns what the page posts into a PageMessage: a string is split at its first two line breaks
 * into secret, argument text and command, while an object gives its secret, cmd and an optional
 * array of numbers as bytes. payload_of then picks the call's arguments from that message: the
 * bytes when present, an empty object without parsing for "{}", or the parsed JSON.
 */
#include "shell/gtk/page_message.hpp"

#include <utility>

#include "shell/base/glib_ref.hpp"
#include "shell/gtk/jsc_text.hpp"

namespace shell {

namespace {

// The secret keeps the text's own buffer: one copy fewer on every call.
PageMessage split_call_text(std::string text) {
  const auto first = text.find('\n');
  // Fewer than two line breaks gives an empty message, whose missing secret gets it refused.
  if (first == std::string::npos) return {};
  const auto second = text.find('\n', first + 1);
  if (second == std::string::npos) return {};
  PageMessage message;
  // For "ab\n{}\nsave", first is 2 and second is 5, so the command is "save", the arguments "{}"
  // and the secret "ab". Both copies are taken before resize cuts the text.
  message.command.assign(text, second + 1);
  message.args_text.assign(text, first + 1, second - first - 1);
  text.resize(first);
  message.secret = std::move(text);
  return message;
}

std::vector<std::uint8_t> number_array(JSCValue* array) {
  GRef<JSCValue> length(jsc_value_object_get_property(array, "length"));
  auto count = static_cast<guint>(jsc_value_to_int32(length.get()));
  std::vector<std::uint8_t> data;
  data.reserve(count);
  for (guint i = 0; i < count; ++i) {
    GRef<JSCValue> item(jsc_value_object_get_property_at_index(array, i));
    // Each number is cast to a byte modulo 256, so 300 becomes 44.
    data.push_back(static_cast<std::uint8_t>(jsc_value_to_int32(item.get())));
  }
  return data;
}

}  // namespace

std::string text_property(JSCValue* object, const char* name) {
  GRef<JSCValue> value(jsc_value_object_get_property(object, name));
  return whole_text(value.get());
}

PageMessage read_page_message(JSCValue* value) {
  if (jsc_value_is_string(value)) return split_call_text(whole_text(value));
  if (!jsc_value_is_object(value)) return {};
  PageMessage message{text_property(value, "secret"), text_property(value, "cmd"), {}, {}};
  GRef<JSCValue> bytes(jsc_value_object_get_property(value, "bytes"));
  if (bytes && jsc_value_is_array(bytes.get())) message.bytes = number_array(bytes.get());
  return message;
}

ErrorOr<ArgumentPayload> payload_of(PageMessage message) {
  // Bytes win over any argument text.
  if (message.bytes) return ArgumentPayload(std::move(*message.bytes));
  // A call without arguments, the most common kind, needs no parser.
  if (message.args_text == "{}") return ArgumentPayload(Json::object());
  std::string reason;
  Json args = parse_page_json(message.args_text, &reason);
  if (args.is_discarded()) {
    return fail("IPC call refused: its arguments are not valid JSON (" + reason + ")");
  }
  return ArgumentPayload(std::move(args));
}

}  // namespace shell
