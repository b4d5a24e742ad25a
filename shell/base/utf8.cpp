/*
 * Checks and repairs UTF-8 with GLib, splitting the bytes at each NUL so that embedded NULs
 * survive: each run between them is validated or made valid on its own, and the NULs are put back
 * between the repaired runs.
 */
#include "shell/base/utf8.hpp"

#include <glib.h>

#include <memory>

namespace shell {

namespace {

// GLib refuses a NUL inside the given length, so each run between NULs is handed over alone.
template <typename Run>
void for_each_run(std::string_view bytes, Run run) {
  for (std::size_t start = 0;;) {
    auto nul = bytes.find('\0', start);
    // With no NUL left, npos as the length takes the rest; "a\0b" gives runs "a" and "b", and a
    // trailing NUL gives a final empty run.
    if (!run(bytes.substr(start, nul == std::string_view::npos ? nul : nul - start))) return;
    if (nul == std::string_view::npos) return;
    start = nul + 1;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  bool valid = true;
  for_each_run(bytes, [&](std::string_view run) {
    valid = run.empty() || g_utf8_validate_len(run.data(), run.size(), nullptr);
    return valid;
  });
  return valid;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  bool first = true;
  for_each_run(bytes, [&](std::string_view run) {
    if (!first) text.push_back('\0');
    first = false;
    if (run.empty()) return true;
    // GLib replaces invalid sequences with U+FFFD in a new string, which the unique_ptr frees.
    std::unique_ptr<char, decltype(&g_free)> repaired(
        g_utf8_make_valid(run.data(), static_cast<gssize>(run.size())), &g_free);
    text.append(repaired.get());
    return true;
  });
  return text;
}

}  // namespace shell
