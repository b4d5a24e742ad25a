/*
 * Keeps the page's cookie jar in memory and stores it on disk. The constructor loads the file
 * through load_cookie_jar, page_json gives the jar to the bridge script, and replace_parsed swaps
 * in the page's jar and posts a save to the ordered writer, keyed by the file's path.
 */
#include "shell/gtk/cookie_jar.hpp"

#include <glib.h>

#include <chrono>

#include "shell/page/cookie_store.hpp"

namespace shell {

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CookieJar::CookieJar(std::filesystem::path file, OrderedWriter& writer)
    : file_(std::move(file)), writer_(writer), cookies_(load_cookie_jar(file_, now_ms())) {}

std::string CookieJar::page_json() const {
  // Compact output with non-ASCII escaped; invalid UTF-8 in a string becomes U+FFFD instead of
  // making dump throw.
  return cookies_.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void CookieJar::replace(const std::string& jar_json) { replace_parsed(parse_page_json(jar_json)); }

void CookieJar::replace_parsed(const Json& jar) {
  // A jar that did not come through whole never replaces the stored one: saving it would lose
  // the user's sign-in.
  if (!jar.is_object()) {
    g_message("cookie jar from the page dropped: not a JSON object");
    return;
  }
  // The jar in memory keeps session cookies (null expiry) for the rest of the run.
  cookies_ = sanitize_cookie_jar(jar, now_ms(), true);
  writer_.post(file_.native(),
               [file = file_, jar = sanitize_cookie_jar(cookies_, now_ms(), false)] {
                 if (auto saved = save_cookie_jar(file, jar); !saved) {
                   g_message("cookie store not saved: %s", saved.error().c_str());
                 }
               });
}

}  // namespace shell
