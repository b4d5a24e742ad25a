// Whether the page's sandboxed web process will reach the display this program opened.
#pragma once

#include <optional>
#include <string>

namespace shell {

// Why it could not, in one line; none when it can. Call after GTK has opened its display.
std::optional<std::string> confined_display_problem();

}  // namespace shell
