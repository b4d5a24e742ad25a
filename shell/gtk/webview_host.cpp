#include "shell/gtk/webview_host.hpp"

#include <sodium.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "shell/bridge_script.hpp"
#include "shell/cookie_store.hpp"

namespace shell {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFreeText {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeText>;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string page_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string random_secret() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string string_property(JSCValue* object, const char* name) {
  GRef<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  GText text(jsc_value_to_string(value.get()));
  return text ? std::string(text.get()) : std::string();
}

// A reply to one page message, kept until the command answers (possibly on another thread).
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Byte results do not survive the reply's serialisation, so they wait under a one-time token
  // that the bridge fetches through the asset scheme (see `take_bytes`).
  void answer(const CommandReply& result, const std::string& bytes_token = {}) {
    GRef<JSCValue> envelope(jsc_value_new_object(context, nullptr, nullptr));
    GRef<JSCValue> ok(jsc_value_new_boolean(context, result.ok));
    jsc_value_object_set_property(envelope.get(), "ok", ok.get());
    if (result.binary) {
      GRef<JSCValue> token(jsc_value_new_string(context, bytes_token.c_str()));
      jsc_value_object_set_property(envelope.get(), "bytes", token.get());
    } else {
      GRef<JSCValue> json(jsc_value_new_string(context, page_json(result.value).c_str()));
      jsc_value_object_set_property(envelope.get(), "json", json.get());
    }
    webkit_script_message_reply_return_value(reply, envelope.get());
  }
};

void answer_now(WebKitScriptMessageReply* reply, JSCValue* message, const CommandReply& result) {
  PendingReply pending(reply, jsc_value_get_context(message));
  pending.answer(result);
}

ArgumentPayload read_payload(JSCValue* message) {
  GRef<JSCValue> bytes(jsc_value_object_get_property(message, "bytes"));
  if (bytes && jsc_value_is_array(bytes.get())) {
    GRef<JSCValue> length(jsc_value_object_get_property(bytes.get(), "length"));
    auto count = static_cast<guint>(jsc_value_to_int32(length.get()));
    std::vector<std::uint8_t> data;
    data.reserve(count);
    for (guint i = 0; i < count; ++i) {
      GRef<JSCValue> item(jsc_value_object_get_property_at_index(bytes.get(), i));
      data.push_back(static_cast<std::uint8_t>(jsc_value_to_int32(item.get())));
    }
    return data;
  }
  std::string text = string_property(message, "args");
  Json args = Json::parse(text, nullptr, false);
  if (args.is_discarded()) args = Json::object();
  return args;
}

}  // namespace

WebviewHost::WebviewHost(App& app, const WindowDefinition& definition)
    : app_(app), secret_(random_secret()) {
  auto profile = app.profile_dir();
  cookie_file_ = profile / "cookies.json";
  cookies_ = load_cookie_jar(cookie_file_, now_ms());

  auto data_dir = (profile / "data").string();
  auto cache_dir = (profile / "cache").string();
  GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = webkit_web_context_new_with_website_data_manager(data.get());
  webkit_web_context_register_uri_scheme(context_, kAssetScheme, &WebviewHost::on_scheme_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);

  const bool automation = app.launch().automation;
  if (automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(&WebviewHost::on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler,
                                                                         nullptr);
  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(&WebviewHost::on_message), this);
  install_page_scripts();

  GRef<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
      "website-policies", policies.get(), "is-controlled-by-automation", automation, nullptr));
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());

  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebviewHost::on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebviewHost::on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&WebviewHost::on_button_press), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), definition.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), definition.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window_), definition.resizable);
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(definition.width),
                              static_cast<int>(definition.height));
  if (definition.min_width || definition.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(definition.min_width.value_or(0));
    hints.min_height = static_cast<int>(definition.min_height.value_or(0));
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Without a window manager the hints are not enforced; the view's request is.
    gtk_widget_set_size_request(GTK_WIDGET(view_), hints.min_width, hints.min_height);
  }
  const auto& icon = app.context().default_window_icon;
  if (!icon.rgba.empty()) {
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                    icon.width, icon.height, icon.width * 4,
                                                    nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
  }
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebviewHost::on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A page's window.close() and WebDriver's closing of the session end the program.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  app_.attach_page(this);
  app_.attach_window(this);

  std::string start = std::string(kAssetOrigin) + "/" + definition.url;
  webkit_web_view_load_uri(view_, start.c_str());
  if (definition.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (definition.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (definition.visible) gtk_widget_show_all(window_);
}

WebviewHost::~WebviewHost() {
  app_.attach_page(nullptr);
  app_.attach_window(nullptr);
  if (window_) g_object_unref(window_);
  if (view_) g_object_unref(view_);
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

void WebviewHost::install_page_scripts() {
  webkit_user_content_manager_remove_all_scripts(content_);
  BridgeScriptOptions options{kAssetOrigin, secret_, kBridgeHandler, "main",
                              cookies_.dump(-1, ' ', true, Json::error_handler_t::replace)};
  std::vector<std::string> scripts{bridge_script(options)};
  for (const auto& plugin : app_.plugins()) {
    for (auto& script : plugin->page_scripts()) scripts.push_back(std::move(script));
  }
  for (const auto& source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
}

bool WebviewHost::is_local_page() const {
  const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  std::string prefix = std::string(kAssetOrigin) + "/";
  return uri && std::string_view(uri).starts_with(prefix);
}

void WebviewHost::store_cookies(const std::string& jar_json) {
  Json jar = Json::parse(jar_json, nullptr, false);
  cookies_ = sanitize_cookie_jar(jar, now_ms(), true);
  (void)save_cookie_jar(cookie_file_, sanitize_cookie_jar(cookies_, now_ms(), false));
  install_page_scripts();  // the next page load starts from the stored jar
}

void WebviewHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<WebviewHost*>(self_ptr);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::vector<std::uint8_t>> body;
  std::string expected = std::string(kAssetOrigin) + "/";
  bool bytes_result = false;
  if (path && uri.starts_with(expected)) {
    std::string_view wanted = path;
    if (wanted.starts_with(kBytesPath)) {
      body = self->take_bytes(std::string(wanted.substr(kBytesPath.size())));
      bytes_result = true;
    } else if (self->app_.context().assets) {
      body = get_asset(*self->app_.context().assets, path);
    }
  }
  GRef<GInputStream> stream;
  gint64 size = 0;
  if (body) {
    size = static_cast<gint64>(body->size());
    auto* owned = new std::vector<std::uint8_t>(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
    stream.reset(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
  } else {
    stream.reset(g_memory_input_stream_new());
  }
  GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  std::string type = !body          ? "text/plain"
                     : bytes_result ? "application/octet-stream"
                                    : std::string(asset_content_type(path));
  webkit_uri_scheme_response_set_status(response.get(), body ? 200 : 404,
                                        body ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The type also goes out as a header, so that the page's fetch() sees it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean WebviewHost::on_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self_ptr) {
  auto* self = static_cast<WebviewHost*>(self_ptr);
  std::string secret = jsc_value_is_object(message) ? string_property(message, "secret") : "";
  if (secret.size() != self->secret_.size() ||
      sodium_memcmp(secret.data(), self->secret_.data(), secret.size()) != 0) {
    answer_now(
        reply, message,
        CommandReply::failure("IPC call refused: it did not come from the application's page"));
    return TRUE;
  }
  std::string command = string_property(message, "cmd");
  if (command == kCookieCommand) {
    self->store_cookies(string_property(message, "args"));
    answer_now(reply, message, CommandReply::success(nullptr));
    return TRUE;
  }

  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  App* app = &self->app_;
  ReplyRoute route([app, pending, self](CommandReply result) {
    auto shared = std::make_shared<CommandReply>(std::move(result));
    app->post_to_main([pending, shared, self] {
      std::string token;
      if (shared->binary) token = self->keep_bytes(std::move(shared->bytes));
      pending->answer(*shared, token);
    });
  });
  CommandInvocation invocation{std::move(command), read_payload(message),
                               WebviewRef{app, "main", "main"}, route, std::nullopt};
  app->route_call(std::move(invocation), self->is_local_page());
  return TRUE;
}

gboolean WebviewHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links meant for a new window are the opener's business; the shell opens none.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void WebviewHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<WebviewHost*>(self_ptr);
  // The top-level page is ours alone: a navigation elsewhere is stopped, and should one commit
  // all the same, the application's page comes back.
  if (!self->is_local_page()) {
    if (event == WEBKIT_LOAD_STARTED) {
      webkit_web_view_stop_loading(view);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      std::string start = std::string(kAssetOrigin) + "/" + self->app_.config().windows[0].url;
      webkit_web_view_load_uri(view, start.c_str());
    }
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->app_.events().clear();  // the old page's listeners and unfetched results
    self->pending_bytes_.clear();
  }
}

gboolean WebviewHost::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  auto* self = static_cast<WebviewHost*>(self_ptr);
  self->last_press_ = {event->button, static_cast<gint>(event->x_root),
                       static_cast<gint>(event->y_root), event->time};
  return FALSE;
}

gboolean WebviewHost::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
  static_cast<WebviewHost*>(self_ptr)->window_state_ = event->new_window_state;
  return FALSE;
}

void WebviewHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer self_ptr) {
  auto* self = static_cast<WebviewHost*>(self_ptr);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->app_.config().product_name.c_str());
  const auto& v = self->app_.context().package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                      static_cast<guint64>(v.minor), static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebviewHost::on_automation_create_view),
                   self);
}

WebKitWebView* WebviewHost::on_automation_create_view(WebKitAutomationSession*, gpointer self_ptr) {
  return static_cast<WebviewHost*>(self_ptr)->view_;
}

std::string WebviewHost::keep_bytes(std::vector<std::uint8_t> bytes) {
  std::string token = random_secret();
  pending_bytes_.emplace(token, std::move(bytes));
  return token;
}

std::optional<std::vector<std::uint8_t>> WebviewHost::take_bytes(const std::string& token) {
  auto it = pending_bytes_.find(token);
  if (it == pending_bytes_.end()) return std::nullopt;
  auto bytes = std::move(it->second);
  pending_bytes_.erase(it);
  return bytes;
}

void WebviewHost::deliver_to_callback(std::int64_t callback_id, const Json& message) {
  if (!view_) return;
  std::string script = std::string("window.") + kDeliverFunction + "(" +
                       std::to_string(callback_id) + "," + page_json(message) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebviewHost::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void WebviewHost::toggle_maximize() {
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void WebviewHost::unmaximize() { gtk_window_unmaximize(GTK_WINDOW(window_)); }

void WebviewHost::set_fullscreen(bool on) {
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

void WebviewHost::start_dragging() {
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button),
                             last_press_.x_root, last_press_.y_root, last_press_.time);
}

void WebviewHost::close() { gtk_window_close(GTK_WINDOW(window_)); }

Json WebviewHost::query(std::string_view what) {
  GtkWindow* w = GTK_WINDOW(window_);
  const int scale = gtk_widget_get_scale_factor(window_);
  auto size = [&] {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return Json{{"width", width * scale}, {"height", height * scale}};
  };
  auto position = [&] {
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    return Json{{"x", x * scale}, {"y", y * scale}};
  };
  auto state = [&](GdkWindowState flag) { return (window_state_ & flag) != 0; };
  if (what == "inner_size" || what == "outer_size") return size();
  if (what == "inner_position" || what == "outer_position") return position();
  if (what == "scale_factor") return static_cast<double>(scale);
  if (what == "is_maximized") return static_cast<bool>(gtk_window_is_maximized(w));
  if (what == "is_fullscreen") return state(GDK_WINDOW_STATE_FULLSCREEN);
  if (what == "is_minimized") return state(GDK_WINDOW_STATE_ICONIFIED);
  if (what == "is_focused") return static_cast<bool>(gtk_window_is_active(w));
  if (what == "is_visible") return static_cast<bool>(gtk_widget_get_visible(window_));
  if (what == "is_decorated") return static_cast<bool>(gtk_window_get_decorated(w));
  if (what == "is_resizable") return static_cast<bool>(gtk_window_get_resizable(w));
  if (what == "is_maximizable" || what == "is_minimizable" || what == "is_closable" ||
      what == "is_enabled") {
    return true;
  }
  if (what == "title") return std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  if (what == "theme") return nullptr;
  if (what == "get_all_windows") return Json::array({"main"});
  if (what == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return {{"x", x * scale}, {"y", y * scale}};
  }
  if (what == "current_monitor" || what == "primary_monitor" || what == "available_monitors" ||
      what == "monitor_from_point") {
    GdkDisplay* display = gtk_widget_get_display(window_);
    auto describe = [&](GdkMonitor* monitor) -> Json {
      if (!monitor) return nullptr;
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      int s = gdk_monitor_get_scale_factor(monitor);
      const char* model = gdk_monitor_get_model(monitor);
      return {{"name", model ? model : ""},
              {"size", {{"width", area.width * s}, {"height", area.height * s}}},
              {"position", {{"x", area.x * s}, {"y", area.y * s}}},
              {"scaleFactor", static_cast<double>(s)}};
    };
    if (what == "available_monitors") {
      Json list = Json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        list.push_back(describe(gdk_display_get_monitor(display, i)));
      }
      return list;
    }
    if (what == "primary_monitor") return describe(gdk_display_get_primary_monitor(display));
    return describe(gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window_)));
  }
  return Json(Json::value_t::discarded);
}

}  // namespace shell
