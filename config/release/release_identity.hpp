// What tells one release of the program from another: its version and the key its updates must
// be signed with. Defined once per program build (release_identity.cpp, compiled with that
// build's values), so a second program with other values costs one small file and a link.
#pragma once

namespace config {

struct ReleaseIdentity {
  const char* version;  // "1.3.0"
  int major, minor, patch;
  const char* updater_pubkey;  // Base64 of the minisign public key file
};

const ReleaseIdentity& release_identity();

}  // namespace config
