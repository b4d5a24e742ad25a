// Replacing a file's content as one step that survives a crash or a power cut: the new bytes go
// to an exclusive temporary file beside the target, which is flushed to disk, renamed over the
// target, and the folder flushed after it. Every replacing write of the program goes through here,
// so all of them share the one name pattern that the start-up sweep recognises.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace shell {

// ".<target name>.<16 hex digits>.tmp": hidden, random, and short enough for the system's limit
// on name length. True for exactly the names a replacement makes.
bool is_replacement_temporary_name(std::string_view name);

struct AtomicFailure {
  enum class Stage { kCreate, kWrite } stage;
  int code;  // errno, or -1 when the system took no bytes
};

// How a failed replacement reads in an error text: the system's message, or for a write that
// took no bytes "failed to write whole buffer".
std::string write_failure_text(const AtomicFailure& failure);

// One replacement under way. Bytes are written with write(); commit() puts them in place; a
// replacement that is dropped uncommitted removes its temporary file and leaves the target alone.
class AtomicReplacement {
 public:
  // A new temporary file beside `target` (never following a link planted at its name).
  static std::optional<AtomicReplacement> begin(const std::filesystem::path& target, mode_t mode,
                                                AtomicFailure* failure);
  AtomicReplacement(AtomicReplacement&& other) noexcept;
  AtomicReplacement& operator=(AtomicReplacement&&) = delete;
  ~AtomicReplacement();

  int fd() const { return fd_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  std::optional<AtomicFailure> write(std::span<const std::uint8_t> bytes);
  // fsync, close, rename over the target, fsync of the folder. On failure the target is as it was.
  std::optional<AtomicFailure> commit();

 private:
  AtomicReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd)
      : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
  std::optional<AtomicFailure> discard(AtomicFailure failure);
  void start_writeback();

  std::filesystem::path target_, temporary_;
  int fd_;
  std::uint64_t written_ = 0, sent_ = 0;
};

// The whole replacement in one call.
std::optional<AtomicFailure> replace_file_atomically(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes,
                                                     mode_t mode = 0666);

// Removes, under `folder` and its sub-folders (links not followed), the plain files whose names a
// replacement makes and that were last changed before `now - age`: what a crash or a quit in the
// middle of a write left behind. Anything else stays. Gives the number removed.
std::size_t remove_stale_replacement_temporaries(
    const std::filesystem::path& folder, std::chrono::seconds age,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace shell
