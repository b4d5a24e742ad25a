/*
 * Writes and reads the 8-byte frame header as two little-endian 32-bit values. put_u32 emits the
 * low byte first, so 0x01020304 becomes 04 03 02 01. get_u32 rebuilds the value starting from
 * in[3].
 */
#include "src/lib/presence/presence_frame.hpp"

namespace velmora {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xff);
}

std::uint32_t get_u32(std::span<const std::uint8_t> in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

std::vector<std::uint8_t> encode_presence_frame(std::uint32_t opcode, std::string_view payload) {
  std::vector<std::uint8_t> frame;
  frame.reserve(kPresenceHeaderSize + payload.size());
  put_u32(frame, opcode);
  put_u32(frame, static_cast<std::uint32_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

PresenceFrameHeader decode_presence_header(
    std::span<const std::uint8_t, kPresenceHeaderSize> bytes) {
  // Bytes 0 to 3 are the opcode and bytes 4 to 7 the payload length.
  return {get_u32(bytes.subspan(0, 4)), get_u32(bytes.subspan(4, 4))};
}

}  // namespace velmora
