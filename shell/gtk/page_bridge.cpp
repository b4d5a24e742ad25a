#include "shell/gtk/page_bridge.hpp"

#include <sodium.h>

#include <memory>
#include <utility>
#include <vector>

#include "shell/app/command_table.hpp"
#include "shell/app/router.hpp"
#include "shell/base/random_token.hpp"
#include "shell/gtk/page_message.hpp"
#include "shell/gtk/page_reply.hpp"
#include "shell/page/bridge_script.hpp"
#include "shell/page/page_origin.hpp"

namespace shell {

namespace {

void answer_now(WebKitScriptMessageReply* reply, JSCValue* message, const CommandReply& result) {
  PageReply pending(reply, jsc_value_get_context(message));
  pending.answer(result);
}

// A command's answer to the page that asked, kept in the bridge's table on the main thread.
class BridgeAnswer final : public PageAnswer {
 public:
  BridgeAnswer(WebKitScriptMessageReply* reply, JSCValue* message, ByteResults& bytes,
               const PageLifetime& page)
      : reply_(reply, jsc_value_get_context(message)), bytes_(bytes), page_(page) {}

  void answer(CommandReply result) override {
    if (!page_.ours()) return;  // the asking page is gone; its promise went with it
    std::string token;
    if (result.binary) token = bytes_.keep(std::move(result.bytes));
    reply_.answer(result, token);
  }

 private:
  PageReply reply_;
  ByteResults& bytes_;
  const PageLifetime& page_;
};

}  // namespace

PageBridge::PageBridge(App& app, ByteResults& bytes, CookieJar& cookies)
    : app_(app),
      bytes_(bytes),
      cookies_(cookies),
      page_(app.page_lifetime()),
      secret_(random_token()),
      replies_(app) {
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler,
                                                                         nullptr);
  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(&PageBridge::on_message), this);
  install_page_scripts();
}

// The bridge's own command, which needs no grant: the page's whole cookie jar, sent by the
// bridge script on every change. Like every call it had to bring the run's secret, which only
// the script in our top-level page knows.
ErrorOr<void> PageBridge::store_cookies(CommandInvocation& call) {
  cookies_.replace_parsed(json_arguments(call));
  install_page_scripts();  // the next page load starts from the stored jar
  return {};
}

PageBridge::~PageBridge() {
  if (content_) g_object_unref(content_);
}

// Runs on every page load: the bridge with the run's secret and the stored cookies, then the
// plugins' own scripts.
void PageBridge::install_page_scripts() {
  webkit_user_content_manager_remove_all_scripts(content_);
  BridgeScriptOptions options{std::string(kAssetOrigin), secret_, kBridgeHandler, "main",
                              cookies_.page_json()};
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

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->handle(message, reply);
  return TRUE;
}

bool PageBridge::has_secret(const std::string& secret) const {
  return secret.size() == secret_.size() &&
         sodium_memcmp(secret.data(), secret_.data(), secret.size()) == 0;
}

void PageBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  PageMessage message = read_page_message(value);
  if (!has_secret(message.secret)) {
    answer_now(
        reply, value,
        CommandReply::failure("IPC call refused: it did not come from the application's page"));
    return;
  }
  std::string command = std::move(message.command);
  auto payload = payload_of(std::move(message));
  if (!payload) {
    answer_now(reply, value, CommandReply::failure(payload.error()));
    return;
  }

  ReplyRoute route = replies_.open(std::make_unique<BridgeAnswer>(reply, value, bytes_, page_));
  CommandInvocation invocation{std::move(command),
                               payload.release_value(),
                               WebviewRef{&app_, "main", "main"},
                               std::move(route),
                               {}};
  route_call(app_, std::move(invocation), page_.ours(),
             [this](CommandInvocation& call) { return serve_command(commands_, app_, call); });
}

void PageBridge::deliver_to_callback(std::int64_t callback_id, const Json& message) {
  if (!view_ || !page_.ours()) return;
  // The script runs in whatever document the top frame holds when it arrives there, so it checks
  // again: a load that commits meanwhile gets nothing.
  std::string script = std::string("if (window.top === window && location.origin === \"") +
                       std::string(kAssetOrigin) + "\") window." + kDeliverFunction + "(" +
                       std::to_string(callback_id) + "," + page_json(message) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace shell
