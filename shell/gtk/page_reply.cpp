#include "shell/gtk/page_reply.hpp"

#include "shell/glib_ref.hpp"

namespace shell {

std::string page_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

PageReply::~PageReply() {
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
}

void PageReply::answer(const CommandReply& result, const std::string& bytes_token) {
  GRef<JSCValue> envelope(jsc_value_new_object(context_, nullptr, nullptr));
  GRef<JSCValue> ok(jsc_value_new_boolean(context_, result.ok));
  jsc_value_object_set_property(envelope.get(), "ok", ok.get());
  if (result.binary) {
    GRef<JSCValue> token(jsc_value_new_string(context_, bytes_token.c_str()));
    jsc_value_object_set_property(envelope.get(), "bytes", token.get());
  } else {
    GRef<JSCValue> json(jsc_value_new_string(context_, page_json(result.value).c_str()));
    jsc_value_object_set_property(envelope.get(), "json", json.get());
  }
  webkit_script_message_reply_return_value(reply_, envelope.get());
}

}  // namespace shell
