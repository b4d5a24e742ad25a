#include "shell/gtk/cookie_jar.hpp"

#include <chrono>

#include "shell/cookie_store.hpp"

namespace shell {

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CookieJar::CookieJar(std::filesystem::path file)
    : file_(std::move(file)), cookies_(load_cookie_jar(file_, now_ms())) {}

std::string CookieJar::page_json() const {
  return cookies_.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void CookieJar::replace(const std::string& jar_json) {
  Json jar = Json::parse(jar_json, nullptr, false);
  cookies_ = sanitize_cookie_jar(jar, now_ms(), true);
  (void)save_cookie_jar(file_, sanitize_cookie_jar(cookies_, now_ms(), false));
}

}  // namespace shell
