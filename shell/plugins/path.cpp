/*
 * Implements the "path" plugin: string operations on "/"-separated paths that never touch the file
 * system, plus lookup of named base directories through GLib and the platform layer. Commands read
 * their arguments from the invocation and answer JSON. Only resolve and resolve_directory depend
 * on process or user state.
 */
#include "shell/plugins/path.hpp"

#include <glib.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "shell/app/command_table.hpp"
#include "shell/base/os_error.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/platform/paths.hpp"

namespace shell {

namespace paths {

namespace {

constexpr char kSeparator = '/';

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Empty parts from repeated, leading or trailing "/" are dropped: "/a//b/" gives {"a", "b"}. The
  // <= bound lets the last part be taken when no separator follows it.
  while (start <= path.size()) {
    auto end = path.find(kSeparator, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == kSeparator) path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == kSeparator;
  const bool trailing = path.back() == kSeparator;
  std::vector<std::string_view> kept;
  for (auto part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." cancels the previous kept part. At the start of a relative path it is kept, and above
      // an absolute root it is dropped: "a/../../b" gives "../b", "/../b" gives "/b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += kSeparator;
    out += kept[i];
  }
  // When everything cancels, the result is "."; a trailing separator in the input is kept, so
  // "a/b/../" gives "a/".
  if (out.empty()) out = ".";
  if (trailing && out != "/") out += kSeparator;
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // Empty parts are skipped, and an absolute part discards everything before it: {"a", "/b",
    // "c"} gives "/b/c".
    if (part.front() == kSeparator || joined.empty()) {
      joined = part;
    } else {
      if (joined.back() != kSeparator) joined += kSeparator;
      joined += part;
    }
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, const std::string& cwd) {
  std::vector<std::string> all{cwd};
  all.insert(all.end(), parts.begin(), parts.end());
  // cwd goes first, so relative parts land under it; the trailing separator that join may keep is
  // stripped, so {"x/"} under "/home" gives "/home/x".
  return std::string(without_trailing_separators(join(all)));
}

std::string dirname(std::string_view path) {
  // Trailing separators are ignored, so "/a/b/" gives "/a"; "/a" gives "/" because the root's
  // slash is kept; a name with no "/" gives ".".
  path = without_trailing_separators(path);
  auto slash = path.rfind(kSeparator);
  if (slash == std::string_view::npos) return ".";
  path = without_trailing_separators(path.substr(0, slash + 1));
  return std::string(path);
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  path = without_trailing_separators(path);
  if (path == "/") return "";
  auto slash = path.rfind(kSeparator);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The extension is removed only from a longer name, so basename("a.txt", "a.txt") stays "a.txt".
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
    name.remove_suffix(ext->size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  std::string name = basename(path);
  auto dot = name.rfind('.');
  // The result has no dot, and a name whose last dot is its first character has no extension:
  // "a.tar.gz" gives "gz", ".bashrc" gives "".
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot + 1);
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == kSeparator; }

namespace {

// Order matters: base_directory_name maps 1 to "Audio" and 23 to "Template".
constexpr std::array<const char*, 23> kBaseDirectories = {
    "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",     "Picture",
    "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData", "AppCache",
    "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

ErrorOr<std::string> unknown() { return fail("unknown path"); }

// A folder the platform layer found, as the page sees it.
ErrorOr<std::string> known(const ErrorOr<std::filesystem::path>& dir) {
  if (!dir) return unknown();
  return dir.value().string();
}

ErrorOr<std::string> xdg(const char* variable, const char* under_home) {
  return known(platform::xdg_base_dir(variable, under_home));
}

ErrorOr<std::string> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  // A missing or relative answer from GLib is reported as unknown instead of being passed on.
  if (!dir || dir[0] != '/') return unknown();
  return std::string(dir);
}

ErrorOr<std::string> data_home() { return known(platform::roaming_app_data_dir()); }

ErrorOr<std::string> under(ErrorOr<std::string> base, const std::string& part) {
  return join({TRY(std::move(base)), part});
}

}  // namespace

std::optional<std::string> base_directory_name(int number) {
  // Numbers are one-based; 0, negatives and anything past the table give nullopt.
  if (number < 1 || number > static_cast<int>(kBaseDirectories.size())) return std::nullopt;
  return kBaseDirectories[static_cast<std::size_t>(number - 1)];
}

ErrorOr<std::string> base_directory(std::string_view name, const std::string& identifier) {
  if (name == "Audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "Cache") return xdg("XDG_CACHE_HOME", ".cache");
  if (name == "Config") return xdg("XDG_CONFIG_HOME", ".config");
  // Data and LocalData share one folder, as do AppData and AppLocalData.
  if (name == "Data" || name == "LocalData") return data_home();
  if (name == "Document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "Download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "Picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "Public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "Video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "Resource") {
    auto exe = platform::executable_path();
    if (!exe) return unknown();
    return exe.value().parent_path().string();
  }
  if (name == "Temp") return std::string(g_get_tmp_dir());
  if (name == "AppConfig") return under(xdg("XDG_CONFIG_HOME", ".config"), identifier);
  if (name == "AppData" || name == "AppLocalData") return under(data_home(), identifier);
  if (name == "AppCache") return under(xdg("XDG_CACHE_HOME", ".cache"), identifier);
  // AppLog is the app's data folder plus "logs", and fails when the data folder is unknown.
  if (name == "AppLog") return under(under(data_home(), identifier), "logs");
  if (name == "Desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "Executable") return xdg("XDG_BIN_HOME", ".local/bin");
  if (name == "Font") return under(data_home(), "fonts");
  if (name == "Home") return known(platform::home_dir());
  if (name == "Runtime") {
    auto runtime = platform::absolute_env_dir("XDG_RUNTIME_DIR");
    if (!runtime) return unknown();
    return runtime->string();
  }
  if (name == "Template") return special(G_USER_DIRECTORY_TEMPLATES);
  return fail("unknown base directory " + std::string(name));
}

}  // namespace paths

namespace {

ErrorOr<Json> join_or_resolve(PluginHost&, CommandInvocation& call) {
  auto parts = TRY(text_list_argument(call, "paths", "expected a list of texts"));
  // resolve depends on the process working directory; a failure to read it is reported with the OS
  // error text.
  if (call.command == "join") return Json(paths::join(parts));
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (error) return fail(os_error_text(error.value()));
  return Json(paths::resolve(parts, cwd.string()));
}

// A command that reads one path and answers what `of` makes of it.
template <typename Of>
Command of_path(std::string_view name, Of of) {
  return command(name, Run::kNow, [of](PluginHost&, CommandInvocation& call) -> ErrorOr<Json> {
    // Each of_path command needs a text "path" argument, and whatever `of` returns is wrapped as
    // JSON.
    return Json(of(TRY(text_argument(call, "path", "expected a text")), call));
  });
}

ErrorOr<Json> resolve_directory(PluginHost& host, CommandInvocation& call) {
  const Json& directory = json_argument(call, "directory");
  std::optional<std::string> name;
  // The directory may be a one-based number from kBaseDirectories or a name; a name is passed on
  // unchecked, and an unknown one fails in base_directory.
  if (directory.is_number_integer()) {
    name = paths::base_directory_name(directory.get<int>());
  } else if (directory.is_string()) {
    name = directory.get<std::string>();
  }
  if (!name) {
    return fail(invalid_args_text("directory", "resolve_directory",
                                  "expected one of the base directories"));
  }
  auto base = TRY(paths::base_directory(*name, host.config().identifier));
  const Json& path = json_argument(call, "path");
  // An empty or non-string path answers the base folder itself; otherwise the two are joined, so
  // an absolute path replaces the base.
  if (path.is_string() && !path.get<std::string>().empty()) {
    return Json(paths::join({base, path.get<std::string>()}));
  }
  return Json(base);
}

}  // namespace

std::unique_ptr<Plugin> make_path_plugin() {
  return std::make_unique<TablePlugin>(
      "path",
      CommandTable{
          command("join", Run::kNow, join_or_resolve),
          command("resolve", Run::kNow, join_or_resolve),
          of_path("normalize",
                  [](const std::string& path, auto&) { return paths::normalize(path); }),
          of_path("dirname", [](const std::string& path, auto&) { return paths::dirname(path); }),
          of_path("extname", [](const std::string& path, auto&) { return paths::extname(path); }),
          of_path("is_absolute",
                  [](const std::string& path, auto&) { return paths::is_absolute(path); }),
          of_path("basename",
                  [](const std::string& path, const CommandInvocation& call) {
                    // A non-string ext is treated as absent.
                    const Json& ext = json_argument(call, "ext");
                    std::optional<std::string> wanted;
                    if (ext.is_string()) wanted = ext.get<std::string>();
                    return paths::basename(path, wanted);
                  }),
          command("resolve_directory", Run::kNow, resolve_directory),
      });
}

}  // namespace shell
