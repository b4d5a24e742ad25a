#include "shell/gtk/web_view.hpp"

#include <string>

#include "shell/base/glib_ref.hpp"
#include "shell/gtk/web_memory.hpp"
#include "shell/platform/graphics.hpp"

namespace shell {

WebKitWebContext* create_web_context(const std::filesystem::path& profile) {
  auto data_dir = (profile / "data").string();
  auto cache_dir = (profile / "cache").string();
  GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  WebKitWebContext* context = new_memory_bounded_web_context(data.get());
  // Web processes run confined (bubblewrap): what a page or a frame gets to run in them sees
  // only what WebKit and we bind in, read-only, without the network or the user's home.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // The program offers no downloads: without this, WebKit saves any "attachment" answer that a
  // frame (an outside player, an advertisement) is pointed at into the user's folder, unasked.
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     WebKitURIRequest* request = webkit_download_get_request(download);
                     g_message("download refused: %s",
                               request ? webkit_uri_request_get_uri(request) : "");
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  return context;
}

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               const WindowDefinition& definition, bool automation) {
  GRef<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
      "website-policies", policies.get(), "is-controlled-by-automation", automation, nullptr));
  g_object_ref_sink(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  // Without a GPU the compositor's GL is Mesa's software renderer, whose context and buffers cost
  // the web process 80-130 MiB; WebKit's own painting draws our page (2D transforms, opacity,
  // blur, video) alike. With a GPU, compositing keeps video frames off the processor.
  if (!platform::has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  // A test run reads the page's console from the program's output (WebKit writes it to standard
  // error), also once the page no longer answers its driver: a stuck page's last lines tell why.
  if (automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  return view;
}

}  // namespace shell
