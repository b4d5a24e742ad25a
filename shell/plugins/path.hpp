#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"
#include "shell/ipc/plugin.hpp"

namespace shell {

// "path": path joining and inspection with the platform's separator, and the user's folders.
std::unique_ptr<Plugin> make_path_plugin();

// The operations behind the commands; all lexical (the file system is not consulted).
namespace paths {

// "." and ".." resolved, repeated separators collapsed; a trailing separator kept; "" -> ".".
std::string normalize(std::string_view path);
// Parts appended in order (an absolute part starts over), empty parts skipped, then normalized.
std::string join(const std::vector<std::string>& parts);
// join() made absolute against `cwd`, without a trailing separator.
std::string resolve(const std::vector<std::string>& parts, const std::string& cwd);
// The folder part: "/a/b" -> "/a", "/a" -> "/", "a" -> ".", "/" -> "/".
std::string dirname(std::string_view path);
// The last part, trailing separators ignored; `ext` is cut off when the part ends with it.
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);
// The extension without its dot: "a/b.tar.gz" -> "gz"; "" when there is none (".profile" too).
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

// The user's base folders, as the page names them (by name, or by number in this order, from
// 1): Audio, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video,
// Resource, Temp, AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font,
// Home, Runtime, Template. The App* folders are the base folder joined with `identifier`.
ErrorOr<std::string> base_directory(std::string_view name, const std::string& identifier);
std::optional<std::string> base_directory_name(int number);

}  // namespace paths

}  // namespace shell
