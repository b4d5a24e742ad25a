#include "shell/gtk/page_reply.hpp"

#include "shell/base/glib_ref.hpp"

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

// One string, as the calls come: "o" and the value's JSON, "e" and the error's JSON, or "b" and
// the token the bytes wait under.
void PageReply::answer(const CommandReply& result, const std::string& bytes_token) {
  std::string text =
      result.binary ? "b" + bytes_token : (result.ok ? "o" : "e") + page_json(result.value);
  GRef<JSCValue> reply(jsc_value_new_string(context_, text.c_str()));
  webkit_script_message_reply_return_value(reply_, reply.get());
}

}  // namespace shell
