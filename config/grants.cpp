// The capability grants for window "main", resolved into the allow list the shell checks.
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/hosts.hpp"

namespace config {

namespace {

// One plugin name with its command names; build_access_authority gives each listed command a
// single grant for window main.
struct PluginCommands {
  const char* plugin;
  std::vector<const char*> commands;
};

// Window commands that the core defaults grant and the window capability grants again.
const std::vector<const char*> kDoubledWindowCommands = {
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title"};

// Each command here gets exactly one grant; opener's open_path is not listed because it gets a
// scoped grant of its own further down.
const std::vector<PluginCommands> kSingleGrants = {
    {"app", {"name", "version", "shell_version"}},
    {"deep-link", {"get_current"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
              "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
              "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
              "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"websocket", {"connect", "send"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                 "webview_size"}},
    {"window", {"close", "minimize", "set_fullscreen", "start_dragging", "toggle_maximize",
                "unmaximize"}},
};

// Every grant below is a copy of this value naming window main; only the open_path copy is
// changed, by setting its scope_id.
shell::CommandGrant main_window_grant() { return {true, {"main"}, {}, std::nullopt}; }

}  // namespace

shell::AccessAuthority build_access_authority() {
  shell::AccessAuthority authority;
  for (const auto& group : kSingleGrants) {
    for (const char* command : group.commands) {
      // operator[] creates a key's grant list on first use; a command listed twice would end up
      // with two grants.
      authority.allowed[shell::plugin_command_key(group.plugin, command)].push_back(
          main_window_grant());
    }
  }
  // Unlike kSingleGrants, each of these window commands ends up with two identical grants in its
  // list; none of them also appears in the window group of kSingleGrants.
  for (const char* command : kDoubledWindowCommands) {
    auto& grants = authority.allowed[shell::plugin_command_key("window", command)];
    grants.push_back(main_window_grant());
    grants.push_back(main_window_grant());
  }
  shell::CommandGrant open_path = main_window_grant();
  // Scope id 1 ties this grant to command_scopes[1], filled in just below.
  open_path.scope_id = 1;
  authority.allowed[shell::plugin_command_key("opener", "open_path")].push_back(open_path);

  authority.command_scopes[1].allow = {
      {{"path", std::string("https://") + kShortAliasHost + "/**"}},
      {{"path", std::string("https://") + kWebOriginHost + "/**"}}};
  // The opener plugin's global scope allows URLs with the mailto, tel, http and https schemes.
  authority.global_scopes["opener"].allow = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  return authority;
}

}  // namespace config
