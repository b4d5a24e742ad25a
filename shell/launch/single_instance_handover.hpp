// What a second start hands to the running instance: its working folder and every argument,
// each as a length-prefixed field, so no argument text (a "|", a line break, a NUL) can be taken
// for a separator. All numbers are unsigned 32-bit little-endian:
//   field count N (the folder and the arguments), then N times: byte length, bytes.
// The running instance answers with one byte once it has handled the message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shell {

struct HandoverMessage {
  std::string working_directory;
  std::vector<std::string> arguments;  // the program's path first
};

inline constexpr std::uint8_t kHandoverAccepted = 0x06;
// Far beyond any command line the kernel passes; a sender above it is not a second start.
inline constexpr std::size_t kLargestHandover = 8u << 20;

std::vector<std::uint8_t> encode_handover(const HandoverMessage& message);

enum class HandoverStatus { Incomplete, Complete, Invalid };

struct HandoverDecoding {
  HandoverStatus status = HandoverStatus::Incomplete;
  HandoverMessage message;  // when Complete; ill-formed UTF-8 is replaced by U+FFFD
};

// Decodes everything received so far: Incomplete asks for more bytes; bytes beyond one
// message, or sizes past kLargestHandover, are Invalid.
HandoverDecoding decode_handover(std::span<const std::uint8_t> received);

}  // namespace shell
