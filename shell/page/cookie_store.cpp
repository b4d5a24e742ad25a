/*
 * Loads, filters and saves the cookie jar file. Loading parses leniently and sanitizes with
 * session cookies dropped; saving writes the whole jar at once, owner-only.
 */
#include "shell/page/cookie_store.hpp"

#include <fstream>
#include <span>
#include <sstream>
#include <system_error>

#include "shell/base/atomic_file.hpp"
#include "shell/base/os_error.hpp"

namespace shell {

Json sanitize_cookie_jar(const Json& jar, std::int64_t now_ms, bool keep_session_cookies) {
  Json clean = Json::object();
  if (!jar.is_object()) return clean;
  for (auto& [name, cookie] : jar.items()) {
    if (!cookie.is_object() || !cookie.contains("value") || !cookie["value"].is_string()) continue;
    // A missing expires reads as null, the form of a session cookie.
    const Json& expires = cookie.contains("expires") ? cookie["expires"] : Json();
    if (expires.is_number()) {
      // An expiry at or before now drops it: expires 1000 with now_ms 1000 is gone.
      if (expires.get<double>() <= static_cast<double>(now_ms)) continue;
    } else if (!expires.is_null() || !keep_session_cookies) {
      continue;
    }
    // Only value and expires are copied, so any other fields go.
    clean[name] = {{"value", cookie["value"]}, {"expires", expires}};
  }
  return clean;
}

Json load_cookie_jar(const std::filesystem::path& file, std::int64_t now_ms) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file is an empty jar.
  if (!in) return Json::object();
  std::stringstream text;
  text << in.rdbuf();
  Json jar = Json::parse(text.str(), nullptr, false);
  // Unparsable text is not an object, so it also sanitizes to an empty jar.
  return sanitize_cookie_jar(jar, now_ms, false);
}

ErrorOr<void> save_cookie_jar(const std::filesystem::path& file, const Json& jar) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail(os_error_text(error.value()));
  std::string text = jar.dump();
  if (auto failure = replace_file_atomically(
          file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600)) {
    return fail(write_failure_text(*failure));
  }
  return {};
}

}  // namespace shell
