/*
 * Builds the identity once, on first call, from the build's VELMORA_RELEASE_ macros, and returns
 * that one object every time.
 */
#include "config/release/release_identity.hpp"

namespace config {

const ReleaseIdentity& release_identity() {
  static const ReleaseIdentity identity{VELMORA_RELEASE_VERSION, VELMORA_RELEASE_MAJOR,
                                        VELMORA_RELEASE_MINOR, VELMORA_RELEASE_PATCH,
                                        VELMORA_RELEASE_PUBKEY};
  return identity;
}

}  // namespace config
