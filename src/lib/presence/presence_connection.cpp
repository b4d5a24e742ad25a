/*
 * Checks the application id, then tries endpoints in order and runs the handshake. write_all sends
 * the handshake and read_answer reads one framed answer, both under one deadline, before the
 * endpoint is watched on the main loop. The connection's endpoint and flag are cleared first and
 * set only after every step succeeds. presence_set_activity needs that state and sends without
 * waiting.
 */
#include "src/lib/presence/presence_connection.hpp"

#include <unistd.h>

#include <algorithm>

#include "shell/base/json.hpp"
#include "shell/platform/peer_user.hpp"
#include "src/lib/presence/presence_frame.hpp"

namespace velmora {

namespace {

// Discord's READY answer is a few kilobytes; anything far larger is not Discord.
constexpr std::uint32_t kLargestAnswer = 1 << 20;

shell::ErrorOr<void> read_answer(IpcEndpoint& endpoint, Deadline deadline) {
  auto header = TRY(endpoint.read_exact(kPresenceHeaderSize, deadline));
  auto fields = decode_presence_header(
      std::span<const std::uint8_t, kPresenceHeaderSize>(header.data(), kPresenceHeaderSize));
  // Checked before read_exact allocates a buffer of this length, so a bogus header cannot ask for
  // up to 4 GiB. Only the length is used, and any JSON answer counts as success.
  if (fields.length > kLargestAnswer) return shell::fail("the Discord answer is too large");
  auto payload = TRY(endpoint.read_exact(fields.length, deadline));
  // The parser refuses ill-formed UTF-8 as well as text that is not JSON.
  auto answer = shell::Json::parse(payload.begin(), payload.end(), nullptr, false);
  if (answer.is_discarded()) return shell::fail("the Discord answer is not JSON");
  return {};
}

}  // namespace

shell::ErrorOr<PresenceConnection> presence_connection_new(std::string application_id) {
  // Empty is refused explicitly because all_of is true for an empty range. Leading zeros such as
  // "007" pass.
  bool digits = !application_id.empty() && std::all_of(application_id.begin(), application_id.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return shell::fail("the Discord application id must be decimal digits");
  return PresenceConnection(std::move(application_id));
}

shell::ErrorOr<void> presence_connect(PresenceConnection& connection,
                                      const std::vector<std::string>& endpoints,
                                      std::chrono::milliseconds answer_limit, std::uint32_t owner) {
  connection.endpoint_.reset();
  connection.connected_ = false;
  std::optional<IpcEndpoint> endpoint;
  for (const auto& name : endpoints) {
    auto opened = open_ipc_endpoint(name, owner);
    // A failing endpoint is skipped and its error dropped; only the overall failure below is
    // reported.
    if (opened) {
      endpoint.emplace(opened.release_value());
      break;
    }
  }
  if (!endpoint) return shell::fail("Couldn't connect to the Discord IPC socket");

  // Taken after the socket is open, so the limit covers the handshake write and the whole answer
  // but not the connect attempts.
  auto deadline = std::chrono::steady_clock::now() + answer_limit;
  auto handshake =
      encode_presence_frame(kPresenceOpHandshake, handshake_payload(connection.application_id_));
  // On failure the local endpoint is destroyed on return, closing its socket, and the connection
  // stays cleared.
  TRY(endpoint->write_all(handshake, deadline));
  TRY(read_answer(*endpoint, deadline));
  // Discord answers every later frame; those answers are never used.
  endpoint->watch_on_main_loop();

  connection.endpoint_ = std::move(endpoint);
  connection.connected_ = true;
  return {};
}

shell::ErrorOr<void> presence_connect(PresenceConnection& connection) {
  return presence_connect(connection, ipc_endpoint_names(), kPresenceAnswerLimit,
                          shell::platform::current_user());
}

shell::ErrorOr<void> presence_set_activity(PresenceConnection& connection,
                                           const PresenceActivity& activity) {
  if (!connection.connected_ || !connection.endpoint_) {
    return shell::fail("the Discord IPC client is not connected");
  }
  auto frame = encode_presence_frame(
      kPresenceOpFrame,
      set_activity_payload(static_cast<long>(::getpid()), activity, random_uuid_v4()));
  return connection.endpoint_->send(frame);
}

}  // namespace velmora
