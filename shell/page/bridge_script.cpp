/*
 * Builds the bridge script run in the page by filling its options placeholder with one JSON
 * object: origin, secret, handler, label, cookie command and the stored cookies.
 */
#include "shell/page/bridge_script.hpp"

#include "shell/base/json.hpp"
#include "shell/page/page_scripts.hpp"

namespace shell {

std::string bridge_script(const BridgeScriptOptions& options) {
  Json cookies = Json::parse(options.cookies_json, nullptr, false);
  // Parsed without exceptions, so malformed or non-object cookie text gives the page an empty jar
  // instead of failing.
  if (!cookies.is_object()) cookies = Json::object();
  return page_scripts::with_options(page_scripts::bridge_js, {{"origin", options.origin},
                                                              {"secret", options.secret},
                                                              {"handler", options.handler_name},
                                                              {"label", options.window_label},
                                                              {"cookieCommand", kCookieCommand},
                                                              {"cookies", std::move(cookies)}});
}

}  // namespace shell
