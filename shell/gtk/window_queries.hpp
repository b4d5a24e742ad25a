// Read-only facts about the main window, by the names the page asks for.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "shell/base/json.hpp"

namespace shell {

struct WindowFacts {
  GtkWidget* window;
  GdkWindowState state;  // as last reported by the window manager
};

// Sizes and positions are in device pixels. A discarded Json for a name nobody knows.
Json window_query(const WindowFacts& facts, std::string_view what);

}  // namespace shell
