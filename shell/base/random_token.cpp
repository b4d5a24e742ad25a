/*
 * Fills 32 bytes from libsodium's random source and returns them as 64 lowercase hex characters.
 */
#include "shell/base/random_token.hpp"

#include <sodium.h>

namespace shell {

std::string random_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace shell
