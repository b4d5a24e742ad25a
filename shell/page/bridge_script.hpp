// The page side of the bridge (page_scripts/bridge.js), injected at document start into our own
// top-level page.
#pragma once

#include <string>

namespace shell {

// The bridge's own command for cookie writes, answered by the page bridge (no grant names it).
inline constexpr const char* kCookieCommand = "__velmora_cookies";
// Messages to page callbacks are delivered through this function of the page.
inline constexpr const char* kDeliverFunction = "__velmora_deliver";

struct BridgeScriptOptions {
  std::string origin;        // e.g. "velmora://localhost"
  std::string secret;        // per run; hex text
  std::string handler_name;  // the script message handler's name
  std::string window_label;
  std::string cookies_json;  // {name: {value, expires}} of the cookie store, as JSON
};

std::string bridge_script(const BridgeScriptOptions& options);

}  // namespace shell
