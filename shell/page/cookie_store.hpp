// The per-user cookie store behind the page's document.cookie: one JSON file, mode 0600, kept in
// the shell's profile folder (never in local storage, so it never reaches the page's mirror).
#pragma once

#include <cstdint>
#include <filesystem>

#include "shell/base/json.hpp"
#include "shell/base/result.hpp"

namespace shell {

// {name: {"value": text, "expires": ms since the epoch or null}}.
// Loading drops expired cookies and, as a new browser session would, session cookies.
Json load_cookie_jar(const std::filesystem::path& file, std::int64_t now_ms);
// Keeps only well-formed, persistent, unexpired entries.
Json sanitize_cookie_jar(const Json& jar, std::int64_t now_ms, bool keep_session_cookies);
ErrorOr<void> save_cookie_jar(const std::filesystem::path& file, const Json& jar);

}  // namespace shell
