// The main window around the web view, as its definition describes it.
#pragma once

#include <gtk/gtk.h>

#include "shell/context/context.hpp"

namespace shell {

// A new (sunk, owned) top-level window holding `view`; it is not shown yet.
GtkWidget* create_main_window(const WindowDefinition& definition, const WindowIconImage& icon,
                              GtkWidget* view);

}  // namespace shell
