// minisign signatures (Ed25519; the legacy form over the file, the prehashed form over its
// BLAKE2b-512 digest), as release artifacts carry them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shell/base/result.hpp"

namespace shell::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public key file (its comment line is optional), or just its key line.
ErrorOr<PublicKey> parse_public_key(std::string_view text);
// The text of a .minisig file.
ErrorOr<Signature> parse_signature(std::string_view text);

// Base64 text of a whole file, as the configuration and the release manifests carry keys and
// signatures.
ErrorOr<std::string> decode_base64_text(std::string_view base64);

// The data is what was signed, and the trusted comment is the signer's too.
ErrorOr<void> verify(const PublicKey& key, const Signature& signature,
                     std::span<const std::uint8_t> data);

// The same over the content of a file, which is mapped rather than read into memory.
ErrorOr<void> verify_file(const PublicKey& key, const Signature& signature,
                          const std::filesystem::path& file);

}  // namespace shell::minisign
