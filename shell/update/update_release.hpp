// The updater's plain parts: versions, the release manifest, and swapping in a new executable.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/base/atomic_file.hpp"
#include "shell/base/json.hpp"
#include "shell/base/result.hpp"
#include "shell/context/context.hpp"
#include "shell/update/minisign.hpp"

namespace shell::update {

// "1.4.0", "v1.4.0-beta.2+build.5".
ErrorOr<SemVer> parse_version(std::string_view text);
// Precedence as semantic versioning orders it (build metadata is ignored): <0, 0, >0.
int compare_versions(const SemVer& a, const SemVer& b);

// "{{target}}" and "{{arch}}" filled in.
std::string expand_endpoint(std::string endpoint, std::string_view target, std::string_view arch);

struct Release {
  std::string version;  // as the manifest writes it
  SemVer semver;
  std::optional<std::string> notes, pub_date;
  std::string url;
  minisign::Signature signature;
  Json raw;
};

// {"version", "notes", "pub_date", "platforms": {"<target>-<arch>": {"signature", "url"}}}, the
// signature being the Base64 text of the .minisig file.
ErrorOr<Release> parse_manifest(const Json& manifest, std::string_view platform_key);

// What a release's signature vouches for besides the file: its trusted comment reads
// "velmora <version> <target>-<arch>", e.g. "velmora 1.4.0 linux-x86_64". The manifest itself is
// not signed, so only these words may decide what is installed.
struct SignedRelease {
  SemVer version;
  std::string version_text;
  std::string platform;
};
ErrorOr<SignedRelease> parse_trusted_comment(std::string_view comment);

// A verified release may replace the program when its signed words name the manifest's version
// and `platform`, and that version is newer than `current`: an older signed build, another
// platform's, or this very version served again is refused.
ErrorOr<void> check_signed_release(const Release& release, const SemVer& current,
                                   std::string_view current_text, std::string_view platform);

// A new file beside `target` (symbolic links followed), to be written and then put in place of
// it by commit_executable; dropped, it goes again and the target stays as it was.
ErrorOr<AtomicReplacement> begin_executable(const std::filesystem::path& target);

// Appends `bytes` to the new program's file.
ErrorOr<void> write_executable(AtomicReplacement& replacement, std::span<const std::uint8_t> bytes);

// Whether a new program could be put in place of `target`: a file can be made beside it (and is
// removed again). A program installed read-only cannot be updated this way.
ErrorOr<void> check_replaceable(const std::filesystem::path& target);

// Puts the written file in place of its target in one rename, with mode 0755, so the target is
// never half-written. On failure nothing has changed.
ErrorOr<void> commit_executable(AtomicReplacement& replacement);

}  // namespace shell::update
