#include "shell/gtk/page_message.hpp"

#include <vector>

#include "shell/glib_ref.hpp"

namespace shell {

std::string text_property(JSCValue* object, const char* name) {
  GRef<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  // Not jsc_value_to_string: its C string would end at the first NUL character.
  GBytes* bytes = jsc_value_to_string_as_bytes(value.get());
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return text;
}

ArgumentPayload read_payload(JSCValue* message) {
  GRef<JSCValue> bytes(jsc_value_object_get_property(message, "bytes"));
  if (bytes && jsc_value_is_array(bytes.get())) {
    GRef<JSCValue> length(jsc_value_object_get_property(bytes.get(), "length"));
    auto count = static_cast<guint>(jsc_value_to_int32(length.get()));
    std::vector<std::uint8_t> data;
    data.reserve(count);
    for (guint i = 0; i < count; ++i) {
      GRef<JSCValue> item(jsc_value_object_get_property_at_index(bytes.get(), i));
      data.push_back(static_cast<std::uint8_t>(jsc_value_to_int32(item.get())));
    }
    return data;
  }
  std::string text = text_property(message, "args");
  Json args = Json::parse(text, nullptr, false);
  if (args.is_discarded()) args = Json::object();
  return args;
}

}  // namespace shell
