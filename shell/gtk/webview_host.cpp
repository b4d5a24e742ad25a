/*
 * Builds the main window's parts in the initialiser list, in member order, then ties them to the
 * application and loads the page. The constructor registers two page-end callbacks: one drops the
 * bridge's pending replies, the other clears the byte results. It also hands the bridge and the
 * window operations to the app. The destructor withdraws all four registrations, so the app keeps
 * no pointer into a destroyed host. The page load is started before any maximize, fullscreen or
 * show request.
 */
#include "shell/gtk/webview_host.hpp"

#include "shell/gtk/main_window.hpp"
#include "shell/gtk/web_extension_setup.hpp"
#include "shell/gtk/web_view.hpp"
#include "shell/page/page_origin.hpp"

namespace shell {

WebviewHost::WebviewHost(App& app, const WindowDefinition& definition,
                         const std::filesystem::path& profile)
    : app_(app),
      page_uri_(own_page_uri(definition.url)),
      prefetch_(app.context().assets, "/" + definition.url, app.runtime()),
      cookies_(profile / "cookies.json", app.writer()),
      context_(enable_local_bytes_extension(create_web_context(profile), app.config().identifier)),
      scheme_(context_.get(), app.context().assets, prefetch_, bytes_),
      automation_(app.launch().automation
                      ? std::make_unique<Automation>(context_.get(), app.config().product_name,
                                                     app.context().package.version)
                      : nullptr),
      bridge_(app, bytes_, cookies_),
      view_(create_web_view(context_.get(), bridge_.content_manager(), definition,
                            app.launch().automation)),
      navigation_(view_.get(), page_uri_, app.page_lifetime()),
      window_(create_main_window(definition, app.context().default_window_icon,
                                 GTK_WIDGET(view_.get()))),
      window_operations_(window_.get(), GTK_WIDGET(view_.get())),
      recovery_(view_.get(), GTK_WINDOW(window_.get()), page_uri_, app.page_lifetime()),
      dialogs_(view_.get(), GTK_WINDOW(window_.get()),
               [this](bool waiting) { recovery_.waiting_for_user(waiting); }) {
  if (automation_) automation_->attach(view_.get());
  bridge_.attach(view_.get());
  // Both callbacks capture `this`. The destructor clears them before any member is destroyed, so a
  // page ending after that cannot reach bridge_ or bytes_.
  app_.page_lifetime().on_end(PageLifetime::Ending::kReplies, [this] { bridge_.drop_replies(); });
  app_.page_lifetime().on_end(PageLifetime::Ending::kByteResults, [this] { bytes_.clear(); });
  app_.attach_page(&bridge_);
  app_.attach_window(&window_operations_);

  // The same URI that navigation_ and recovery_ hold, built from the definition's url by
  // own_page_uri.
  webkit_web_view_load_uri(view_.get(), page_uri_.c_str());
  if (definition.maximized) gtk_window_maximize(GTK_WINDOW(window_.get()));
  if (definition.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_.get()));
  // A window whose definition is not visible is created and loaded here but never shown.
  if (definition.visible) gtk_widget_show_all(window_.get());
}

// The destructor body runs before the members are destroyed, so the app drops its pointers to
// bridge_ and window_operations_ while those objects still exist.
WebviewHost::~WebviewHost() {
  app_.page_lifetime().on_end(PageLifetime::Ending::kReplies, nullptr);
  app_.page_lifetime().on_end(PageLifetime::Ending::kByteResults, nullptr);
  app_.attach_page(nullptr);
  app_.attach_window(nullptr);
}

}  // namespace shell
