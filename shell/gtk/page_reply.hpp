// The answer to one page message, kept until its command answers (possibly much later).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/ipc/invocation.hpp"

namespace shell {

// Replies and deliveries carry JSON text; text that is not UTF-8 is replaced, never refused.
std::string page_json(const Json& value);

class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~PageReply();
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  // Settles the page's promise with the result's text.
  void answer(const CommandReply& result, const std::string& bytes_token = {});

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace shell
