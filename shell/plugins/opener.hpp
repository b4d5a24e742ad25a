#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/access/acl.hpp"
#include "shell/base/result.hpp"
#include "shell/ipc/plugin.hpp"

namespace shell {

// "opener": opens URLs and paths with the desktop's default handler, within the grants' scope.
// With `open_links_on_click`, every page also gets the script that hands clicks on external
// links (target "_blank", or Ctrl/Shift held) to open_url.
std::unique_ptr<Plugin> make_opener_plugin(bool open_links_on_click);

namespace opener {

// Whether `target` fits the scope's entries of kind `kind` ("url" or "path"): some allow entry
// matches and no deny entry does. In "url" patterns "*" stands for any run of characters; in
// "path" patterns "*" stays within one "/"-separated part and "**" stands for any rest. A target
// holding a NUL character fits nothing.
bool scope_admits(const ResolvedScope& scope, std::string_view kind, std::string_view target);

// Hands a URI (or an absolute path) to the desktop's default handler for its kind, without
// waiting on the main loop; `done` runs there once with the outcome.
void open_with_default_handler(const std::string& target, std::function<void(ErrorOr<void>)> done);

}  // namespace opener

}  // namespace shell
