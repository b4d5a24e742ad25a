// Reading the page's bridge messages. A call is one text, "<secret>\n<arguments as
// JSON>\n<command>": one string crosses to this process faster than an object whose properties are
// each read back. The secret is hex and JSON.stringify writes no raw line break, so the first two
// line breaks split it; the command comes last and whole, with any character it holds. A call with
// bytes is an object, {secret, cmd, bytes} with bytes as an array of numbers.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/base/result.hpp"
#include "shell/ipc/invocation.hpp"

namespace shell {

struct PageMessage {
  std::string secret;
  std::string command;
  std::string args_text;  // the arguments' JSON text; empty for a call with bytes
  std::optional<std::vector<std::uint8_t>> bytes;
};

// The string property `name` of `object`, whole (NUL characters included) as UTF-8; empty when
// absent or not a string.
std::string text_property(JSCValue* object, const char* name);
// Whatever the page posted, read as a message; a value of neither form reads as an empty one
// (no secret, so it is refused).
PageMessage read_page_message(JSCValue* value);
// The call's arguments: the bytes when given, else the parsed arguments (a lone surrogate in a
// text crosses as U+FFFD); arguments that are not JSON give the error the call is answered with.
ErrorOr<ArgumentPayload> payload_of(PageMessage message);

}  // namespace shell
