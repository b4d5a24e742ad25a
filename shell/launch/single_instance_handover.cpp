/*
 * Writes and reads the handover frame: encode_handover puts the field count, then the folder and
 * each argument, each with a little-endian length before its bytes. decode_handover walks the
 * buffer with Cursor, which advances only when enough bytes remain, so running short anywhere
 * yields Incomplete. Size limits are checked before each read, and leftover bytes make the buffer
 * Invalid.
 */
#include "shell/launch/single_instance_handover.hpp"

#include "shell/base/utf8.hpp"

namespace shell {

namespace {

// Low byte first: 5 becomes 05 00 00 00; only the low 32 bits are written.
void put_u32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xff);
}

std::string valid_utf8(std::span<const std::uint8_t> bytes) {
  return to_utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool u32(std::size_t& value) {
    if (bytes_.size() - at_ < 4) return false;
    value = 0;
    // Assembles from the highest byte down, so 05 00 00 00 reads as 5.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[at_ + i];
    at_ += 4;
    return true;
  }
  bool take(std::size_t count, std::span<const std::uint8_t>& out) {
    if (bytes_.size() - at_ < count) return false;
    out = bytes_.subspan(at_, count);
    at_ += count;
    return true;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encode_handover(const HandoverMessage& message) {
  std::vector<std::uint8_t> out;
  put_u32(out, 1 + message.arguments.size());
  auto field = [&](const std::string& text) {
    put_u32(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
  };
  field(message.working_directory);
  for (const auto& argument : message.arguments) field(argument);
  return out;
}

HandoverDecoding decode_handover(std::span<const std::uint8_t> received) {
  HandoverDecoding result;
  if (received.size() > kLargestHandover) return {HandoverStatus::Invalid, {}};
  Cursor cursor(received);
  std::size_t count = 0;
  // Fewer than four bytes keeps the default Incomplete status.
  if (!cursor.u32(count)) return result;
  // Every field costs at least its 4-byte length.
  if (count == 0 || count > kLargestHandover / 4) return {HandoverStatus::Invalid, {}};
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    std::span<const std::uint8_t> bytes;
    if (!cursor.u32(length)) return result;
    // A length that could never fit is Invalid at once instead of waiting for more bytes.
    if (length > kLargestHandover) return {HandoverStatus::Invalid, {}};
    if (!cursor.take(length, bytes)) return result;
    // The first field is the folder; the rest are the arguments in order.
    if (i == 0) {
      result.message.working_directory = valid_utf8(bytes);
    } else {
      result.message.arguments.push_back(valid_utf8(bytes));
    }
  }
  if (!cursor.at_end()) return {HandoverStatus::Invalid, {}};
  result.status = HandoverStatus::Complete;
  return result;
}

}  // namespace shell
