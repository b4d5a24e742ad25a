// The scripts the shell runs in the page, from web/page_scripts/*.js, embedded when the program
// is built. A script that takes options ends in a call on __VELMORA_PAGE_OPTIONS__, which
// `with_options` replaces by the options as a JSON object.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/json.hpp"

namespace shell::page_scripts {

extern const std::string_view bridge_js;       // the page side of the bridge
extern const std::string_view window_drag_js;  // the title bar's drag region
extern const std::string_view open_links_js;   // outside links to the default handler

std::string with_options(std::string_view script, const Json& options);

}  // namespace shell::page_scripts
