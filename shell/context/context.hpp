// The compiled application context: everything the shell needs to know about the application,
// assembled once at start-up and owned by the shell for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access/acl.hpp"
#include "shell/assets/assets.hpp"
#include "shell/base/json.hpp"

namespace shell {

// One window's settings as the configuration gives them. Of these, create_main_window reads only
// the title, decorations, resizable, width, height, min_width and min_height.
struct WindowDefinition {
  std::string label;
  bool create = true;
  std::string url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  // create_main_window truncates these to whole pixels for the default size.
  double width = 800, height = 600;
  // An unset minimum is passed on as 0, and only when the other minimum is set; the maximums are
  // not read by create_main_window.
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title;
  bool fullscreen = false, focus = true, transparent = false, maximized = false, visible = true;
  bool decorations = true, always_on_bottom = false, always_on_top = false;
  bool visible_on_all_workspaces = false, content_protected = false, skip_taskbar = false;
  std::optional<std::string> window_classname, theme;
  int title_bar_style = 0;  // the first (ordinary, visible) style
  bool hidden_title = false, accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier, additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent, proxy_url;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> background_color;
};

struct SecuritySettings {
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  std::string pattern = "direct";
  std::vector<std::string> capabilities;
  std::map<std::string, std::string> headers;
};

struct DevUrl {
  std::string scheme, host;
  int port = 0;
  std::string path;
};

struct BuildSettings {
  DevUrl dev_url;
  std::string frontend_dist;
};

enum class WebviewInstallMode { DownloadBootstrapper, FixedRuntime };

struct PackagingSettings {
  std::vector<std::string> icons;
  WebviewInstallMode webview_install_mode = WebviewInstallMode::DownloadBootstrapper;
  std::string fixed_runtime_path;
};

struct ShellConfiguration {
  std::string product_name;
  std::optional<std::string> main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  bool macos_private_api = false, with_global_api = false, enable_gtk_app_id = false;
  BuildSettings build;
  PackagingSettings packaging;
  std::map<std::string, Json> plugins;
};

// Automation passes only major, minor and patch to WebDriver sessions; pre and build stay here.
struct SemVer {
  int major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// 32 x 32 pixels, RGBA, rows from the top; the bytes are constant data of the program.
struct WindowIconImage {
  // Does not own the bytes; a 32 x 32 RGBA image is 32 * 32 * 4 = 4096 of them. An empty span
  // means no icon is set.
  std::span<const std::uint8_t> rgba;
  int width = 0, height = 0;
};

// What the shell builds its window, scheme and automation from.
struct CompiledContext {
  ShellConfiguration configuration;
  // May be null; AssetScheme then serves no table assets and answers every other request with a
  // 404.
  const AssetTable* assets = nullptr;
  // Its bytes are handed to GTK without a copy, so they must stay valid for as long as the window
  // exists.
  WindowIconImage default_window_icon;
  PackageIdentity package;
  AccessAuthority access;
};

}  // namespace shell
