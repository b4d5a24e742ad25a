/*
 * Supports updating the program: it parses and compares "major.minor.patch[-pre][+build]"
 * versions, fills "{{target}}" and "{{arch}}" into endpoint addresses, and checks a release
 * manifest into a Release with a parsed minisign signature. Replacing the executable writes a
 * temporary file in the program's real folder, makes it executable, flushes it and renames it over
 * the program, then flushes the folder. check_replaceable creates and removes the same kind of
 * temporary file to learn ahead of time whether this is possible.
 */
#include "shell/plugins/update_release.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace shell::update {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Always yields at least one part: "" gives {""}, and "a..b" gives {"a", "", "b"}.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto end = s.find(by, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string os_error(const char* what, int code) {
  return std::string(what) + ": " + std::strerror(code);
}

}  // namespace

ErrorOr<SemVer> parse_version(std::string_view text) {
  auto bad = [&] { return fail("invalid version \"" + std::string(text) + "\""); };
  std::string_view s = text;
  // A leading 'v' is dropped, so "v1.2.3" is accepted.
  if (s.starts_with('v')) s.remove_prefix(1);
  SemVer v;
  // Build metadata is cut off first, so a '-' inside it is not read as a pre-release: "1.0.0+x-y"
  // has build "x-y" and no pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    v.build = std::string(s.substr(plus + 1));
    s = s.substr(0, plus);
    if (v.build.empty()) return bad();
  }
  // "1.0.0-rc.1" gives pre "rc.1"; "1.0.0-" gives a single empty identifier and is rejected.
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
    // At most nine digits, so the value stays at or below 999999999 and fits an int for stoi; "01"
    // reads as 1.
    if (!all_digits(core[i]) || core[i].size() > 9) return bad();
    *fields[i] = std::stoi(std::string(core[i]));
  }
  return v;
}

// Returns -1, 0 or 1; build metadata takes no part in the order.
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
      // Both identifiers are numeric, so the shorter one is smaller ("9" < "10"); equal lengths
      // compare as text.
      if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
      if (int c = pa[i].compare(pb[i]); c != 0) return c < 0 ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;  // numeric identifiers rank lower
    } else if (int c = pa[i].compare(pb[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // With every shared identifier equal, more identifiers rank higher: "alpha" < "alpha.1".
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

std::string expand_endpoint(std::string endpoint, std::string_view target, std::string_view arch) {
  for (auto [from, to] : {std::pair{std::string_view("{{target}}"), target},
                          std::pair{std::string_view("{{arch}}"), arch}}) {
    // The search resumes after the inserted text, so placeholders inside the inserted text are not
    // expanded again: "x/{{target}}/{{arch}}" with "linux" and "x86_64" becomes "x/linux/x86_64".
    for (auto at = endpoint.find(from); at != std::string::npos;
         at = endpoint.find(from, at + to.size())) {
      endpoint.replace(at, from.size(), to);
    }
  }
  return endpoint;
}

// Needs a parsable "version" and a "platforms" entry for `platform_key` with string "url" and
// "signature" fields; "notes" and "pub_date" are taken only when they are strings.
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
  // The signature field is Base64 text, which is decoded first and then parsed as a minisign
  // signature.
  auto text = minisign::decode_base64_text(p["signature"].get<std::string>());
  if (!text) return fail("the release manifest's signature is not Base64");
  auto signature = minisign::parse_signature(text.value());
  if (!signature) return fail("the release manifest's signature: " + signature.error());
  r.signature = signature.release_value();
  // The whole manifest object is kept alongside the extracted fields.
  r.raw = m;
  return r;
}

namespace {

struct TempBeside {
  std::filesystem::path real;  // the program's file, links followed
  std::string temp;
  int fd;
};

// A new, empty file in the program's folder: what a replacement is written into and renamed from.
ErrorOr<TempBeside> make_temp_beside(const std::filesystem::path& target) {
  std::error_code error;
  // canonical follows links and needs the file to exist, so the replacement lands beside the real
  // file, which keeps the rename within one folder.
  auto real = std::filesystem::canonical(target, error);
  if (error)
    return fail("cannot find the program's file " + target.string() + ": " + error.message());
  std::string temp =
      (real.parent_path() / ("." + real.filename().string() + ".update-XXXXXX")).string();
  // mkstemp replaces the trailing XXXXXX in place and creates the file with mode 0600.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(os_error("cannot write beside the program", errno));
  return TempBeside{real, temp, fd};
}

}  // namespace

ErrorOr<void> check_replaceable(const std::filesystem::path& target) {
  auto probe = make_temp_beside(target);
  if (!probe) return probe.release_error();
  ::close(probe.value().fd);
  ::unlink(probe.value().temp.c_str());
  return {};
}

ErrorOr<void> replace_executable(const std::filesystem::path& target,
                                 std::span<const std::uint8_t> bytes) {
  auto beside = make_temp_beside(target);
  if (!beside) return beside.release_error();
  const auto& real = beside.value().real;
  std::string temp = beside.value().temp;
  int fd = beside.value().fd;
  auto abandon = [&](std::string text) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(std::move(text));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write interrupted by a signal is retried; any other failure, or a zero-byte write,
    // abandons the temporary file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(os_error("cannot write the new program", errno));
    written += static_cast<std::size_t>(n);
  }
  // Needed because mkstemp created the file as 0600.
  if (::fchmod(fd, 0755) != 0)
    return abandon(os_error("cannot make the new program executable", errno));
  // Flushed before the rename, so the program's name never points at a partly written file.
  if (::fsync(fd) != 0) return abandon(os_error("cannot flush the new program", errno));
  // The descriptor is released even when close fails, so only the file is removed here and abandon
  // is not used.
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return fail(os_error("cannot write the new program", errno));
  }
  // rename swaps the file under the real name in one step; a process already running from the old
  // file keeps its copy.
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    // errno is saved before unlink can overwrite it.
    int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error("cannot replace the program", code));
  }
  // The rename itself is durable once the folder is flushed.
  int dir = ::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  // A folder that cannot be opened or flushed is not reported, since the new program is already in
  // place.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace shell::update
