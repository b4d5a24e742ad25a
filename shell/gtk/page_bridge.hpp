// The page bridge: the script message handler our page posts its calls to (checked against the
// run's secret), their replies, and the deliveries to the page's callbacks.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app/app.hpp"
#include "shell/app/command_table.hpp"
#include "shell/app/page_replies.hpp"
#include "shell/gtk/byte_results.hpp"
#include "shell/gtk/cookie_jar.hpp"
#include "shell/page/bridge_script.hpp"

namespace shell {

inline constexpr const char* kBridgeHandler = "velmora";

class PageBridge final : public PageSink {
 public:
  // Nothing reaches the page unless the top frame holds ours (app.page_lifetime()).
  PageBridge(App& app, ByteResults& bytes, CookieJar& cookies);
  ~PageBridge() override;
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // The content manager the web view is made with: the handler and our page scripts.
  WebKitUserContentManager* content_manager() const { return content_; }
  // The view that deliveries go to and whose page the calls come from.
  void attach(WebKitWebView* view) { view_ = view; }

  void deliver_to_callback(std::int64_t callback_id, const Json& message) override;
  // The page that asked has ended: replies still out for it settle nothing.
  void drop_replies() { replies_.drop_all(); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);
  bool has_secret(const std::string& secret) const;
  void install_page_scripts();
  ErrorOr<void> store_cookies(CommandInvocation& call);

  App& app_;
  ByteResults& bytes_;
  CookieJar& cookies_;
  const PageLifetime& page_;
  std::string secret_;
  PageReplies replies_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  CommandTable commands_{
      command(kCookieCommand, Run::kNow,
              [this](PluginHost&, CommandInvocation& call) { return store_cookies(call); }),
  };
};

}  // namespace shell
