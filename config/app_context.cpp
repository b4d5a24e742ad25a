/*
 * Assembles the application's compiled-in context from constants alone. build_configuration fills
 * in the product name, version, identifier, the single main window, the development and frontend
 * paths, the packaging icons and the deep-link and updater plugin settings. build_app_context
 * wraps that configuration with the asset table, a package identity, the access authority from
 * build_access_authority and the pixels from window_icon. Every version figure comes from
 * release_identity, so the configuration and the package read one source.
 */
#include "config/app_context.hpp"

#include <string>

#include "config/assets_table.hpp"
#include "config/hosts.hpp"
#include "config/release/release_identity.hpp"

namespace config {

namespace {

// The size of 1024 x 650 is also the minimum, so the window can grow but never shrink below the
// size it opens at.
shell::WindowDefinition main_window() {
  shell::WindowDefinition w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.width = 1024;
  w.height = 650;
  w.min_width = 1024;
  w.min_height = 650;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  // The title joins kProductWebAddress with a fixed suffix.
  w.title = std::string(kProductWebAddress) + " - аниме платформа";
  w.decorations = false;
  w.shadow = true;
  w.use_https_scheme = false;
  return w;
}

shell::Json updater_settings() {
  // Keys in this order: endpoints, pubkey, windows.
  shell::Json settings = shell::Json::object();
  // The {{target}} and {{arch}} markers stay in the URL as written; nothing here fills them in.
  settings["endpoints"] = {std::string("https://") + kUpdateHost +
                           "/veriz/{{target}}/{{arch}}/manifest.json"};
  settings["pubkey"] = release_identity().updater_pubkey;
  settings["windows"] = {{"installMode", "passive"}};
  return settings;
}

}  // namespace

shell::ShellConfiguration build_configuration() {
  shell::ShellConfiguration c;
  c.product_name = "velmora";
  c.version = release_identity().version;
  c.identifier = "net.velmora.papp";
  c.windows = {main_window()};
  // The development URL is given in parts: http, localhost, port 5173, path "/".
  c.build.dev_url = {"http", "localhost", 5173, "/"};
  c.build.frontend_dist = "../dist";
  c.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"};
  c.packaging.webview_install_mode = shell::WebviewInstallMode::DownloadBootstrapper;
  // Registers the velm URL scheme for the deep-link plugin on desktop.
  c.plugins["deep-link"] = {{"desktop", {{"schemes", {"velm"}}}}};
  c.plugins["updater"] = updater_settings();
  return c;
}

shell::CompiledContext build_app_context() {
  shell::CompiledContext context;
  context.configuration = build_configuration();
  // kAssetTable has static storage, so this pointer stays valid for the life of the program.
  context.assets = &kAssetTable;
  const auto& release = release_identity();
  // Major, minor and patch come from release_identity; the two empty strings that follow leave the
  // remaining version fields blank.
  context.package = {"velmora",
                     {release.major, release.minor, release.patch, "", ""},
                     "you",
                     "WebView app",
                     "app"};
  context.access = build_access_authority();
  context.default_window_icon = window_icon();
  return context;
}

}  // namespace config
