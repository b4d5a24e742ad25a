/*
 * Answers named window queries by looking the name up in a static table of functions, each of
 * which turns the window and its cached state into Json. Sizes and positions are GTK's values
 * multiplied by the window's integer scale factor, while monitor descriptions use each monitor's
 * own factor. Several names share one function (inner and outer size, current_monitor and
 * monitor_from_point), and some names always answer a constant. An unknown name yields a discarded
 * Json rather than null, so a caller can tell it apart from a fact that is null, such as theme.
 */
#include "shell/gtk/window_queries.hpp"

#include <map>
#include <string>

namespace shell {

namespace {

using Fact = Json (*)(const WindowFacts&);

GtkWindow* window_of(const WindowFacts& facts) { return GTK_WINDOW(facts.window); }
int scale_of(const WindowFacts& facts) { return gtk_widget_get_scale_factor(facts.window); }

// For example, a 800x600 window at scale 2 reports width 1600 and height 1200.
Json size(const WindowFacts& facts) {
  int width = 0, height = 0;
  gtk_window_get_size(window_of(facts), &width, &height);
  const int scale = scale_of(facts);
  return {{"width", width * scale}, {"height", height * scale}};
}

Json position(const WindowFacts& facts) {
  int x = 0, y = 0;
  gtk_window_get_position(window_of(facts), &x, &y);
  const int scale = scale_of(facts);
  return {{"x", x * scale}, {"y", y * scale}};
}

Json cursor_position(const WindowFacts& facts) {
  // The default seat's pointer position on the window's display, scaled by the window's factor
  // rather than by the monitor under the pointer.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(facts.window));
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  const int scale = scale_of(facts);
  return {{"x", x * scale}, {"y", y * scale}};
}

// A null monitor gives a null Json, and a null model gives the name "". For example, geometry
// 1920x1080 at (0, 0) with scale 2 is described as size 3840x2160 at (0, 0) with scaleFactor 2.0.
Json describe(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int s = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? model : ""},
          {"size", {{"width", area.width * s}, {"height", area.height * s}}},
          {"position", {{"x", area.x * s}, {"y", area.y * s}}},
          {"scaleFactor", static_cast<double>(s)}};
}

GdkDisplay* display_of(const WindowFacts& facts) { return gtk_widget_get_display(facts.window); }

Json current_monitor(const WindowFacts& facts) {
  return describe(
      gdk_display_get_monitor_at_window(display_of(facts), gtk_widget_get_window(facts.window)));
}

Json primary_monitor(const WindowFacts& facts) {
  return describe(gdk_display_get_primary_monitor(display_of(facts)));
}

Json available_monitors(const WindowFacts& facts) {
  GdkDisplay* display = display_of(facts);
  Json list = Json::array();
  // Walks indices 0 to n-1 in the display's order. A null monitor at some index would appear in
  // the list as a null entry.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    list.push_back(describe(gdk_display_get_monitor(display, i)));
  }
  return list;
}

// Tests one state bit against the state cached from the last window-state-event, so it reports
// what the window manager last said, not a fresh reading.
template <GdkWindowState Flag>
Json has_state(const WindowFacts& facts) {
  return (facts.state & Flag) != 0;
}

Json always_true(const WindowFacts&) { return true; }

// Built once, on the first call, as a function-local static. Its string_view keys point at string
// literals, which live for the whole program.
const std::map<std::string_view, Fact>& fact_table() {
  static const std::map<std::string_view, Fact> table{
      {"inner_size", &size},
      {"outer_size", &size},
      {"inner_position", &position},
      {"outer_position", &position},
      {"scale_factor", [](const WindowFacts& f) -> Json { return double(scale_of(f)); }},
      {"is_maximized",
       [](const WindowFacts& f) -> Json { return bool(gtk_window_is_maximized(window_of(f))); }},
      {"is_fullscreen", &has_state<GDK_WINDOW_STATE_FULLSCREEN>},
      {"is_minimized", &has_state<GDK_WINDOW_STATE_ICONIFIED>},
      {"is_focused",
       [](const WindowFacts& f) -> Json { return bool(gtk_window_is_active(window_of(f))); }},
      {"is_visible",
       [](const WindowFacts& f) -> Json { return bool(gtk_widget_get_visible(f.window)); }},
      {"is_decorated",
       [](const WindowFacts& f) -> Json { return bool(gtk_window_get_decorated(window_of(f))); }},
      {"is_resizable",
       [](const WindowFacts& f) -> Json { return bool(gtk_window_get_resizable(window_of(f))); }},
      {"is_maximizable", &always_true},
      {"is_minimizable", &always_true},
      {"is_closable", &always_true},
      {"is_enabled", &always_true},
      {"title",
       [](const WindowFacts& f) -> Json {
         const gchar* title = gtk_window_get_title(window_of(f));
         return std::string(title ? title : "");
       }},
      {"theme", [](const WindowFacts&) -> Json { return nullptr; }},
      {"get_all_windows", [](const WindowFacts&) { return Json::array({"main"}); }},
      {"cursor_position", &cursor_position},
      {"current_monitor", &current_monitor},
      {"monitor_from_point", &current_monitor},
      {"primary_monitor", &primary_monitor},
      {"available_monitors", &available_monitors},
  };
  return table;
}

}  // namespace

Json window_query(const WindowFacts& facts, std::string_view what) {
  const auto& table = fact_table();
  auto it = table.find(what);
  // A discarded value, not null, marks a name that is missing from the table.
  if (it == table.end()) return Json(Json::value_t::discarded);
  return it->second(facts);
}

}  // namespace shell
