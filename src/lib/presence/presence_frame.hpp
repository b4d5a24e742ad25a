// The Discord IPC framing, both directions: opcode and payload length (unsigned 32-bit
// little-endian each), then the payload, compact UTF-8 JSON.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::uint32_t kPresenceOpHandshake = 0;
inline constexpr std::uint32_t kPresenceOpFrame = 1;
inline constexpr std::size_t kPresenceHeaderSize = 8;

struct PresenceFrameHeader {
  std::uint32_t opcode = 0;
  std::uint32_t length = 0;
};

std::vector<std::uint8_t> encode_presence_frame(std::uint32_t opcode, std::string_view payload);
PresenceFrameHeader decode_presence_header(
    std::span<const std::uint8_t, kPresenceHeaderSize> bytes);

}  // namespace velmora
