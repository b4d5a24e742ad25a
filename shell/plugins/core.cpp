/*
 * Builds the shell's built-in plugin list in a fixed order: window, app, event, resources, webview
 * and path. It then adds one plugin from make_unsupported_plugin for each of the names image, menu
 * and tray.
 */
#include "shell/plugins/core.hpp"

#include "shell/plugins/app_info.hpp"
#include "shell/plugins/event.hpp"
#include "shell/plugins/path.hpp"
#include "shell/plugins/resource_table.hpp"
#include "shell/plugins/unsupported.hpp"
#include "shell/plugins/webview.hpp"
#include "shell/plugins/window.hpp"

namespace shell {

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_window_plugin());
  plugins.push_back(make_app_plugin());
  plugins.push_back(make_event_plugin());
  plugins.push_back(make_resources_plugin());
  plugins.push_back(make_webview_plugin());
  plugins.push_back(make_path_plugin());
  for (const char* name : {"image", "menu", "tray"})
    plugins.push_back(make_unsupported_plugin(name));
  return plugins;
}

}  // namespace shell
