#include "src/lib/presence/presence_activity.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace velmora {

namespace {

void put_optional(shell::Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

// Texts come from the page as JSON and are valid UTF-8; should one not be, it is sent with
// replacement characters rather than failing while the presence lock is held.
std::string compact(const shell::Json& value) {
  return value.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}

}  // namespace

shell::Json presence_activity_json(const PresenceActivity& activity) {
  shell::Json json = shell::Json::object();
  put_optional(json, "state", activity.state);
  put_optional(json, "details", activity.details);
  if (activity.assets) {
    shell::Json assets = shell::Json::object();
    put_optional(assets, "large_image", activity.assets->large_image);
    put_optional(assets, "large_text", activity.assets->large_text);
    put_optional(assets, "small_image", activity.assets->small_image);
    put_optional(assets, "small_text", activity.assets->small_text);
    json["assets"] = std::move(assets);
  }
  return json;
}

std::string handshake_payload(const std::string& application_id) {
  return compact({{"client_id", application_id}, {"v", 1}});
}

std::string set_activity_payload(long pid, const PresenceActivity& activity,
                                 const std::string& nonce) {
  shell::Json args = {{"activity", presence_activity_json(activity)}, {"pid", pid}};
  return compact({{"args", std::move(args)}, {"cmd", "SET_ACTIVITY"}, {"nonce", nonce}});
}

std::string random_uuid_v4() {
  // Idempotent and thread-safe; the shell has normally done it already.
  [[maybe_unused]] static const bool sodium_ready = sodium_init() >= 0;
  std::array<std::uint8_t, 16> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  bytes[6] = (bytes[6] & 0x0f) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3f) | 0x80;  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace velmora
