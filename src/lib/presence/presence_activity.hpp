// The activity shown in the user's Discord profile, in Discord's IPC field names, and the
// payloads the client writes. Absent members are left out; keys come in ascending order.
#pragma once

#include <optional>
#include <string>

#include "shell/base/json.hpp"

namespace velmora {

struct PresenceAssets {
  std::optional<std::string> large_image, large_text, small_image, small_text;
};

struct PresenceActivity {
  std::optional<std::string> state, details;
  std::optional<PresenceAssets> assets;
};

shell::Json presence_activity_json(const PresenceActivity& activity);

// {"client_id": id, "v": 1}
std::string handshake_payload(const std::string& application_id);
// {"args": {"activity": ..., "pid": pid}, "cmd": "SET_ACTIVITY", "nonce": nonce}
std::string set_activity_payload(long pid, const PresenceActivity& activity,
                                 const std::string& nonce);

// A random UUID, version 4, in its 36-character hyphenated lower-case form.
std::string random_uuid_v4();

}  // namespace velmora
