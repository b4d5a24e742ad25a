// Reading the page's bridge messages: {secret, cmd, args} with args as JSON text, or
// {secret, cmd, bytes} with bytes as an array of numbers.
#pragma once

#include <jsc/jsc.h>

#include <string>

#include "shell/invocation.hpp"

namespace shell {

// The string property `name` of `object`, whole (NUL characters included) as UTF-8; empty when
// absent or not a string.
std::string text_property(JSCValue* object, const char* name);
// The call's arguments: the bytes when given, else the parsed args (an empty object when those
// are not JSON).
ArgumentPayload read_payload(JSCValue* message);

}  // namespace shell
