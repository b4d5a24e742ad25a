#include "shell/gtk/confined_display.hpp"

#include <gdk/gdk.h>

#include "shell/platform/display_reach.hpp"

// Last: Xlib's macros (None, Status, Bool) would rename things in the headers above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shell {

std::optional<std::string> confined_display_problem() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    // WebKit reads DISPLAY itself when it sets up the sandbox, so that is the name judged.
    const char* name = g_getenv("DISPLAY");
    return platform::confined_x11_display_problem(
        ConnectionNumber(gdk_x11_display_get_xdisplay(display)), name ? name : "");
  }
#endif
  // Wayland: the program reached the compositor through the socket file
  // $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, the very file WebKit binds into the sandbox; there is no
  // second, namespace-bound way in that could lead the program elsewhere.
  return std::nullopt;
}

}  // namespace shell
