// Which proxy one HTTP transfer goes through. Whenever a proxy variable (http_proxy,
// https_proxy, all_proxy) names a proxy, libcurl reads the variables itself, no_proxy's
// exemptions included: a user who set them keeps what they always did. Without them the
// desktop's own settings decide, as they do for the page: GIO's proxy resolver (GNOME's settings,
// libproxy's reading of other desktops, a PAC script) is asked for the URL, and no_proxy still
// exempts its hosts. Asking may block (a PAC script, a bus call), so it is done on the transfer's
// worker thread only. The proxy chosen for the URL asked carries its redirects too.
#pragma once

#include <string>
#include <vector>

#include "shell/base/result.hpp"

namespace shell::http {

struct ProxyChoice {
  bool from_environment = false;  // libcurl reads the variables itself
  std::string proxy;              // otherwise: empty for a direct connection, else libcurl's URL
};

// True when a variable libcurl reads names a proxy.
bool environment_names_proxy();

// The first of the resolver's answers, in its order, that libcurl speaks, in libcurl's
// spelling: "direct://" is an empty text, the SOCKS versions keep the resolver's meaning (a
// SOCKS 5 or 4a proxy is given the host name, as GIO gives it). When none can be used the
// transfer fails rather than going around the proxy the user set.
ErrorOr<std::string> curl_proxy_from(const std::vector<std::string>& answers);

// The choice for `url`; blocks while the resolver answers.
ErrorOr<ProxyChoice> choose_proxy(const std::string& url);

}  // namespace shell::http
