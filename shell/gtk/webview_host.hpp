// The main window on GTK 3 with its WebKitGTK web view: the asset scheme, the page bridge, the
// cookie store, navigation rules and WebDriver automation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace shell {

// The application's own origin: assets are served from this custom scheme.
inline constexpr const char* kAssetScheme = "velmora";
inline constexpr const char* kAssetOrigin = "velmora://localhost";
inline constexpr const char* kBridgeHandler = "velmora";
// Byte results of commands are fetched once from here, by their token.
inline constexpr std::string_view kBytesPath = "/__bytes/";

class WebviewHost final : public PageSink, public WindowControl {
 public:
  WebviewHost(App& app, const WindowDefinition& definition);
  ~WebviewHost() override;
  WebviewHost(const WebviewHost&) = delete;
  WebviewHost& operator=(const WebviewHost&) = delete;

  void deliver_to_callback(std::int64_t callback_id, const Json& message) override;

  void minimize() override;
  void toggle_maximize() override;
  void unmaximize() override;
  void set_fullscreen(bool on) override;
  void start_dragging() override;
  void close() override;
  Json query(std::string_view what) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  void install_page_scripts();
  bool is_local_page() const;
  void store_cookies(const std::string& jar_json);
  std::string keep_bytes(std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> take_bytes(const std::string& token);

  App& app_;
  std::string secret_;
  std::filesystem::path cookie_file_;
  Json cookies_;
  std::map<std::string, std::vector<std::uint8_t>> pending_bytes_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GdkWindowState window_state_ = GdkWindowState(0);
  struct LastPress {
    guint button = 1;
    gint x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press_;
};

}  // namespace shell
