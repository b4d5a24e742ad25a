// A JavaScript string as UTF-8, whole: used in the UI process and in the web process extension.
#pragma once

#include <jsc/jsc.h>

#include <string>

namespace shell {

// Empty when `value` is not a string. Not jsc_value_to_string: its C string would end at the
// first NUL character, and a text cut there can name another command or file.
inline std::string whole_text(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return {};
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return text;
}

}  // namespace shell
