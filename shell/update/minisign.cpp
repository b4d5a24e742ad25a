/*
 * Reads minisign public keys and signatures and checks a file against them with libsodium. Both
 * parsers split the text into lines, decode Base64 with whitespace ignored, and check each blob's
 * length and two-byte algorithm tag before copying out the key id and the key or signature bytes.
 * verify_file maps the file read-only and passes its bytes to verify. verify compares key ids,
 * then checks the Ed25519 signature over the data or its digest, then the global signature that
 * binds the trusted comment.
 */
#include "shell/update/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "shell/base/os_error.hpp"

namespace shell::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits on '\n' and drops one trailing '\r' per line; a final newline adds no empty entry, so
// "a\r\nb\n" gives ["a", "b"].
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

ErrorOr<std::vector<std::uint8_t>> base64_bytes(std::string_view text) {
  // The buffer leaves spare room: a 56-character key line gets 45 bytes, and length then trims it
  // to the 42 actually decoded.
  std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("invalid base64");
  }
  out.resize(length);
  return out;
}

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  // minisign shows key ids as one little-endian number.
  char text[17];
  // Bytes are written last to first, two hex digits each, and a size of 3 leaves room for the
  // terminator. Bytes 01 to 08 give "0807060504030201".
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", id[7 - i]);
  return text;
}

}  // namespace

ErrorOr<std::string> decode_base64_text(std::string_view base64) {
  auto bytes = TRY(base64_bytes(base64));
  return std::string(bytes.begin(), bytes.end());
}

ErrorOr<PublicKey> parse_public_key(std::string_view text) {
  std::string_view key_line;
  for (auto line : lines(text)) {
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    key_line = line;
    break;
  }
  auto bytes = base64_bytes(key_line);
  // 42 bytes are the two-byte "Ed" tag, the 8-byte key id, and the 32-byte key, which are copied
  // out below at offsets 2 and 10.
  if (!bytes || bytes.value().size() != 42 || bytes.value()[0] != 'E' || bytes.value()[1] != 'd') {
    return fail("invalid minisign public key");
  }
  PublicKey key;
  std::copy_n(bytes.value().begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes.value().begin() + 10, 32, key.key.begin());
  return key;
}

ErrorOr<Signature> parse_signature(std::string_view text) {
  auto all = lines(text);
  // The four lines come in a fixed order: untrusted comment, signature, trusted comment, global
  // signature. Lines after the fourth are not read.
  if (all.size() < 4 || !all[0].starts_with(kUntrusted) || !all[2].starts_with(kTrusted)) {
    return fail("invalid minisign signature");
  }
  auto sig = base64_bytes(all[1]);
  auto global = base64_bytes(all[3]);
  if (!sig || sig.value().size() != 74 || !global || global.value().size() != 64) {
    return fail("invalid minisign signature");
  }
  const auto& s = sig.value();
  Signature out;
  // "Ed" signs the file itself and "ED" signs its hash; verify hashes the data first when
  // prehashed is set.
  if (s[0] == 'E' && s[1] == 'd') {
    out.prehashed = false;
  } else if (s[0] == 'E' && s[1] == 'D') {
    out.prehashed = true;
  } else {
    return fail("unsupported minisign signature algorithm");
  }
  std::copy_n(s.begin() + 2, 8, out.key_id.begin());
  std::copy_n(s.begin() + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(all[2].substr(kTrusted.size()));
  std::copy_n(global.value().begin(), 64, out.global_signature.begin());
  return out;
}

ErrorOr<void> verify(const PublicKey& key, const Signature& signature,
                     std::span<const std::uint8_t> data) {
  if (sodium_init() < 0) return fail("the signature check is unavailable");
  if (signature.key_id != key.key_id) {
    return fail("the signature was made with the key " + key_id_text(signature.key_id) +
                ", not with the updater's key " + key_id_text(key.key_id));
  }
  int checked;
  if (signature.prehashed) {
    std::array<std::uint8_t, 64> digest{};
    // A prehashed signature signs this 64-byte BLAKE2b digest of the whole file, computed with no
    // key.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                          key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                          key.key.data());
  }
  if (checked != 0) return fail("the signature does not match the downloaded file");
  // The global signature covers the 64 signature bytes followed by the trusted comment text, so an
  // altered comment fails here even when the file's signature holds.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail("the signature's trusted comment was altered");
  }
  return {};
}

namespace {

// A file's content mapped read-only for as long as this lives.
class Mapping {
 public:
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_ != MAP_FAILED && size_ > 0) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
  }

  static ErrorOr<std::unique_ptr<Mapping>> open(const std::filesystem::path& file) {
    std::unique_ptr<Mapping> m(new Mapping);
    // O_NOFOLLOW makes open fail when the path's last component is a symbolic link.
    m->fd_ = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // On this and each later failure, dropping m closes any descriptor that was already opened.
    if (m->fd_ < 0) return fail("cannot read the downloaded file: " + os_error_text(errno));
    struct stat info;
    if (::fstat(m->fd_, &info) != 0) {
      return fail("cannot read the downloaded file: " + os_error_text(errno));
    }
    m->size_ = static_cast<std::size_t>(info.st_size);
    // A zero length is never passed to mmap, which would refuse it. data_ stays MAP_FAILED, and
    // both the destructor and bytes() allow for that.
    if (m->size_ == 0) return m;  // nothing to map; the span stays empty
    m->data_ = ::mmap(nullptr, m->size_, PROT_READ, MAP_PRIVATE, m->fd_, 0);
    if (m->data_ == MAP_FAILED) {
      return fail("cannot read the downloaded file: " + os_error_text(errno));
    }
    return m;
  }

  std::span<const std::uint8_t> bytes() const {
    if (size_ == 0) return {};
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  Mapping() = default;
  int fd_ = -1;
  void* data_ = MAP_FAILED;
  std::size_t size_ = 0;
};

}  // namespace

ErrorOr<void> verify_file(const PublicKey& key, const Signature& signature,
                          const std::filesystem::path& file) {
  // The mapping lives until verify returns, which keeps the span handed to it valid.
  auto mapping = TRY(Mapping::open(file));
  return verify(key, signature, mapping->bytes());
}

}  // namespace shell::minisign
