#include "shell/net/http_proxy.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace shell::http {

namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct TextsFree {
  void operator()(gchar** texts) const { g_strfreev(texts); }
};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_scheme_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

// The variables libcurl reads for the two schemes it is allowed to speak (it never reads
// HTTP_PROXY, which a web server's CGI would set from a request's "Proxy" header). Any of them
// leaves the whole transfer to libcurl, so a user who set only one keeps the rest direct as before.
bool environment_names_proxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

ErrorOr<std::string> curl_proxy_from(const std::vector<std::string>& answers) {
  std::string unusable;
  for (const auto& answer : answers) {
    const std::size_t colon = answer.find(':');
    const std::string scheme = lower_ascii(std::string_view(answer).substr(0, colon));
    const std::string_view rest =
        answer.compare(colon == std::string::npos ? answer.size() : colon, 3, "://") == 0
            ? std::string_view(answer).substr(colon + 3)
            : std::string_view();
    if (scheme == "direct") return std::string();
    if (!rest.empty()) {
      if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") {
        return scheme + "://" + std::string(rest);
      }
      // GIO hands a SOCKS 5 proxy the host name, which is libcurl's "socks5h"; its "socks" is
      // any version, tried from 5 down.
      if (scheme == "socks5" || scheme == "socks") return "socks5h://" + std::string(rest);
    }
    // Only the scheme is named: the rest may hold the proxy's password.
    const bool readable =
        !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), is_scheme_character);
    unusable += (unusable.empty() ? "" : ", ") + (readable ? scheme : std::string("?"));
  }
  if (answers.empty()) return fail("the desktop's proxy settings give no answer");
  return fail("the desktop's proxy settings name no proxy this program can use (" + unusable + ")");
}

ErrorOr<ProxyChoice> choose_proxy(const std::string& url) {
  if (environment_names_proxy()) return ProxyChoice{.from_environment = true};
  // The default resolver is made once and shared; it is safe to ask from any thread.
  GError* raw_error = nullptr;
  std::unique_ptr<gchar*, TextsFree> answers(
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!answers) {
    return fail(std::string("the desktop's proxy settings could not be read: ") +
                (error ? error->message : "no answer"));
  }
  std::vector<std::string> list;
  for (gchar** answer = answers.get(); *answer; ++answer) list.emplace_back(*answer);
  return ProxyChoice{.proxy = TRY(curl_proxy_from(list))};
}

}  // namespace shell::http
