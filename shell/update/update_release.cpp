/*
 * Parses and orders semantic versions, reads one platform's entry of a release manifest into a
 * Release, checks a release's signed trusted comment against that entry and the running version,
 * and swaps a new executable into place. parse_manifest decodes the Base64 .minisig text and
 * parses it, and check_signed_release then takes the platform and version only from the
 * signature's trusted comment and requires both to agree with the manifest. A replacement runs
 * begin_executable, then write_executable as often as needed, then commit_executable, all on the
 * same AtomicReplacement. check_replaceable only begins one and drops it.
 */
#include "shell/update/update_release.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "shell/base/os_error.hpp"

namespace shell::update {

namespace {

// An empty string is not all digits, so an empty version field is rejected and an empty identifier
// never counts as numeric.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Empty parts are kept: "a..b" gives "a", "", "b" and "" gives one empty part. parse_version
// relies on this to reject empty identifiers, and compare_versions relies on it to count
// identifiers.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto end = s.find(by, start);
    // With npos as the length, substr takes the rest, so the last part runs to the end.
    parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A negative code gets a fixed text instead of being passed to os_error_text.
std::string os_error(const char* what, int code) {
  return std::string(what) + ": " + (code < 0 ? "no bytes were taken" : os_error_text(code));
}

}  // namespace

// Takes off one leading "v", splits off the build at the first "+", then the pre-release at the
// first "-" of what is left, and requires three dotted numeric core fields.
// "v1.4.0-beta.2+build.5" gives build "build.5", pre "beta.2" and core 1, 4, 0.
ErrorOr<SemVer> parse_version(std::string_view text) {
  auto bad = [&] { return fail("invalid version \"" + std::string(text) + "\""); };
  std::string_view s = text;
  if (s.starts_with('v')) s.remove_prefix(1);
  SemVer v;
  // The build is split off first, so a "-" inside it, as in "1.0.0+a-b", stays in the build rather
  // than starting a pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    v.build = std::string(s.substr(plus + 1));
    s = s.substr(0, plus);
    if (v.build.empty()) return bad();
  }
  // Only the first "-" splits, so "1.0.0-rc-1" has the pre-release "rc-1". "1.0.0-" gives one
  // empty identifier and is rejected, and so is "1.0.0-a..b".
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(s.substr(dash + 1));
    s = s.substr(0, dash);
    for (auto id : split(v.pre, '.')) {
      if (id.empty()) return bad();
    }
  }
  auto core = split(s, '.');
  if (core.size() != 3) return bad();
  int* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    // Nine digits at most keeps std::stoi within int: 999999999 is below 2147483647. Leading zeros
    // such as "01" pass.
    if (!all_digits(core[i]) || core[i].size() > 9) return bad();
    *fields[i] = std::stoi(std::string(core[i]));
  }
  return v;
}

// Compares the three core fields as numbers. When they are equal, a version with no pre-release
// ranks above one with a pre-release, and two pre-releases are compared identifier by identifier.
int compare_versions(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() && b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;  // a release ranks above its pre-releases
  }
  auto pa = split(a.pre, '.'), pb = split(b.pre, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    bool na = all_digits(pa[i]), nb = all_digits(pb[i]);
    if (na && nb) {
      // Numeric identifiers are compared by length and then as text, which orders digit strings
      // without converting them, so no length can overflow. "9" against "10" has sizes 1 and 2, so
      // the result is -1.
      if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
      if (int c = pa[i].compare(pb[i]); c != 0) return c < 0 ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;  // numeric identifiers rank lower
    } else if (int c = pa[i].compare(pb[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers are equal, the one with fewer ranks lower: "alpha" is below
  // "alpha.1".
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

// Replaces every occurrence of both placeholders, "{{target}}" first and then "{{arch}}".
std::string expand_endpoint(std::string endpoint, std::string_view target, std::string_view arch) {
  for (auto [from, to] : {std::pair{std::string_view("{{target}}"), target},
                          std::pair{std::string_view("{{arch}}"), arch}}) {
    for (auto at = endpoint.find(from); at != std::string::npos;
         at = endpoint.find(from, at + to.size())) {
      endpoint.replace(at, from.size(), to);
    }
  }
  return endpoint;
}

// Needs a string "version" that parse_version accepts and a "platforms" object with an entry under
// platform_key that has string "url" and "signature". "notes" and "pub_date" are taken only when
// they are strings and otherwise stay empty.
ErrorOr<Release> parse_manifest(const Json& m, std::string_view platform_key) {
  if (!m.is_object()) return fail("the release manifest is not a JSON object");
  if (!m.contains("version") || !m["version"].is_string()) {
    return fail("the release manifest has no version");
  }
  Release r;
  r.version = m["version"].get<std::string>();
  auto semver = parse_version(r.version);
  if (!semver) return fail("the release manifest's " + semver.error());
  r.semver = semver.release_value();
  if (m.contains("notes") && m["notes"].is_string()) r.notes = m["notes"].get<std::string>();
  if (m.contains("pub_date") && m["pub_date"].is_string()) {
    r.pub_date = m["pub_date"].get<std::string>();
  }
  const std::string key(platform_key);
  if (!m.contains("platforms") || !m["platforms"].is_object() || !m["platforms"].contains(key)) {
    return fail("the platform \"" + key + "\" is not in the release manifest");
  }
  const Json& p = m["platforms"][key];
  if (!p.is_object() || !p.contains("url") || !p["url"].is_string() || !p.contains("signature") ||
      !p["signature"].is_string()) {
    return fail("the release manifest's \"" + key + "\" entry needs a url and a signature");
  }
  r.url = p["url"].get<std::string>();
  if (!r.url.starts_with("https://") && !r.url.starts_with("http://")) {
    return fail("the release manifest's download address is not http or https");
  }
  // The signature is only decoded and parsed here; nothing checks it against the file or the key
  // at this point.
  auto text = minisign::decode_base64_text(p["signature"].get<std::string>());
  if (!text) return fail("the release manifest's signature is not Base64");
  auto signature = minisign::parse_signature(text.value());
  if (!signature) return fail("the release manifest's signature: " + signature.error());
  r.signature = signature.release_value();
  // The whole manifest is kept as it was received, beside the fields taken from it.
  r.raw = m;
  return r;
}

namespace {

// compare_versions ignores build metadata, so this also compares the build text: "1.4.0+a" and
// "1.4.0+b" rank equal but are not the same here.
bool same_version(const SemVer& a, const SemVer& b) {
  return compare_versions(a, b) == 0 && a.build == b.build;
}

}  // namespace

// Splits on single spaces into exactly three words. A doubled or trailing space makes an empty
// word and fails. "velmora 1.4.0 linux-x86_64" gives version 1.4.0, the version text "1.4.0" and
// the platform "linux-x86_64".
ErrorOr<SignedRelease> parse_trusted_comment(std::string_view comment) {
  auto bad = [&] {
    return fail("the signature's trusted comment \"" + std::string(comment) +
                "\" does not name a release as \"velmora <version> <platform>\"");
  };
  auto words = split(comment, ' ');
  if (words.size() != 3 || words[0] != "velmora" || words[2].empty()) return bad();
  auto version = parse_version(words[1]);
  if (!version) return bad();
  return SignedRelease{version.release_value(), std::string(words[1]), std::string(words[2])};
}

ErrorOr<void> check_signed_release(const Release& release, const SemVer& current,
                                   std::string_view current_text, std::string_view platform) {
  // The platform and version come from the signed comment. The manifest's own fields are only
  // compared against them.
  const SignedRelease s = TRY(parse_trusted_comment(release.signature.trusted_comment));
  if (s.platform != platform) {
    return fail("the release is signed for " + s.platform + ", not for " + std::string(platform));
  }
  // The build metadata must match as well, so the manifest cannot name a different build of the
  // signed version.
  if (!same_version(s.version, release.semver)) {
    return fail("the signed version " + s.version_text + " is not the offered version " +
                release.version);
  }
  // The version must be strictly newer. An equal version gives 0 and is refused, and because
  // compare_versions ignores build metadata, "1.4.0+b" is refused when "1.4.0+a" is running.
  if (compare_versions(s.version, current) <= 0) {
    return fail("the signed version " + s.version_text + " is not newer than this program's " +
                std::string(current_text));
  }
  return {};
}

namespace {

// The program's file with links followed: the replacement is made beside the real file.
ErrorOr<std::filesystem::path> real_target(const std::filesystem::path& target) {
  // std::filesystem::canonical needs the file to exist, so a missing program fails here with the
  // system's text.
  std::error_code error;
  auto real = std::filesystem::canonical(target, error);
  if (error)
    return fail("cannot find the program's file " + target.string() + ": " +
                os_error_text(error.value()));
  return real;
}

}  // namespace

// The new file is made beside the real file rather than beside a link to it, so a link at `target`
// still names the program after the commit. The file is mode 0700 while it is written, and
// commit_executable sets 0755.
ErrorOr<AtomicReplacement> begin_executable(const std::filesystem::path& target) {
  auto real = TRY(real_target(target));
  AtomicFailure failure{};
  auto replacement = AtomicReplacement::begin(real, 0700, &failure);
  // A failure code below zero reads as "no bytes were taken".
  if (!replacement) return fail(os_error("cannot write beside the program", failure.code));
  return std::move(*replacement);
}

ErrorOr<void> check_replaceable(const std::filesystem::path& target) {
  TRY(begin_executable(target));  // dropped unwritten: its file goes again
  return {};
}

ErrorOr<void> write_executable(AtomicReplacement& replacement,
                               std::span<const std::uint8_t> bytes) {
  // write returns a failure only when something failed, so an empty result means all the bytes
  // were appended.
  if (auto failed = replacement.write(bytes)) {
    return fail(os_error("cannot write the new program", failed->code));
  }
  return {};
}

ErrorOr<void> commit_executable(AtomicReplacement& replacement) {
  // Exactly 0755, whatever the umask.
  if (::fchmod(replacement.fd(), 0755) != 0) {
    return fail(os_error("cannot make the new program executable", errno));
  }
  if (auto failed = replacement.commit()) {
    // A kCreate failure at commit means the new file could not be put in place, and any other
    // stage is reported as a write failure.
    return fail(os_error(failed->stage == AtomicFailure::Stage::kCreate
                             ? "cannot replace the program"
                             : "cannot write the new program",
                         failed->code));
  }
  return {};
}

}  // namespace shell::update
