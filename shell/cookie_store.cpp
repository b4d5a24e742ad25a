/*
 * Reads, filters and writes the cookie jar file, a JSON object that maps each cookie name to
 * {value, expires}. load_cookie_jar parses the file and passes it through sanitize_cookie_jar,
 * which keeps only entries with a string value and a numeric expiry later than now.
 * save_cookie_jar writes the whole jar to a sibling ".tmp" file with mode 0600, syncs it, then
 * renames it over the target, so the target holds either the old jar or the new one and never half
 * of one.
 */
#include "shell/cookie_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace shell {

Json sanitize_cookie_jar(const Json& jar, std::int64_t now_ms, bool keep_session_cookies) {
  Json clean = Json::object();
  if (!jar.is_object()) return clean;
  for (auto& [name, cookie] : jar.items()) {
    // Entries that are not objects, or have no string "value", are dropped whatever their expiry.
    if (!cookie.is_object() || !cookie.contains("value") || !cookie["value"].is_string()) continue;
    const Json& expires = cookie.contains("expires") ? cookie["expires"] : Json();
    // With now_ms 1000, an expiry of 1000 is dropped and 1001 kept; a null or missing expiry is a
    // session cookie, kept only when keep_session_cookies is set, and any other expiry type is
    // dropped.
    if (expires.is_number()) {
      if (expires.get<double>() <= static_cast<double>(now_ms)) continue;
    } else if (!expires.is_null() || !keep_session_cookies) {
      continue;
    }
    // Only value and expires are copied, so any other fields the page sent are not kept.
    clean[name] = {{"value", cookie["value"]}, {"expires", expires}};
  }
  return clean;
}

Json load_cookie_jar(const std::filesystem::path& file, std::int64_t now_ms) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Json::object();
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions turns unreadable text into a discarded value, which is not an
  // object, so the result is an empty jar.
  Json jar = Json::parse(text.str(), nullptr, false);
  return sanitize_cookie_jar(jar, now_ms, false);
}

ErrorOr<void> save_cookie_jar(const std::filesystem::path& file, const Json& jar) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail(error.message());
  auto temp = file;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  std::string text = jar.dump();
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    // An interrupted write is retried with the same bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(std::strerror(saved));
    }
    // write may take fewer bytes than asked, so the loop advances past what went out and writes
    // the rest.
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  int synced = ::fsync(fd);
  int closed = ::close(fd);
  if (synced != 0 || closed != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return fail(std::strerror(saved));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return fail(std::strerror(saved));
  }
  return {};
}

}  // namespace shell
