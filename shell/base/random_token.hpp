// Unguessable per-run tokens: the bridge's secret and the names of waiting byte results.
#pragma once

#include <string>

namespace shell {

// 32 random bytes as 64 hex characters (libsodium must be initialised).
std::string random_token();

}  // namespace shell
