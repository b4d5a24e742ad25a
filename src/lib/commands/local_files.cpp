#include "src/lib/commands/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "src/lib/commands/file_io.hpp"
#include "src/lib/commands/os_error.hpp"

namespace velmora {

namespace fs = std::filesystem;

namespace {

struct Resolved {
  fs::path folder;  // the data folder, links followed
  fs::path path;    // the page's path, links followed
};

shell::ErrorOr<Resolved> resolve_inside(const DataFolder& data_folder, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return shell::fail(kNulInPathText);
  if (!data_folder) return shell::fail(kNoDataFolderText);
  std::error_code error;
  fs::path folder = fs::weakly_canonical(data_folder.value(), error);
  if (error) return shell::fail(os_error_text(error.value()));
  // An empty path names nothing; it must not become the current folder.
  fs::path resolved = path.empty() ? fs::path() : fs::weakly_canonical(fs::path(path), error);
  if (error) return shell::fail(os_error_text(error.value()));
  auto [folder_end, rest] =
      std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
  if (path.empty() || folder_end != folder.end()) return shell::fail(kOutsideDataFolderText);
  return Resolved{std::move(folder), std::move(resolved)};
}

// The checked path opened again beneath a handle of the data folder: what was resolved above
// can have been swapped for a link by the time it is opened, and such a link is not followed.
struct Beneath {
  FileDescriptor folder;
  fs::path relative;
};

shell::ErrorOr<Beneath> hold_folder(const Resolved& resolved) {
  Beneath beneath{FileDescriptor(::open(resolved.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                  resolved.path.lexically_relative(resolved.folder)};
  if (!beneath.folder.valid()) return shell::fail(os_error_text(errno));
  return beneath;
}

bool leads_outside(int code) { return code == ELOOP || code == EXDEV; }

}  // namespace

shell::ErrorOr<fs::path> confine_to_data_folder(const DataFolder& data_folder,
                                                std::string_view path) {
  return TRY(resolve_inside(data_folder, path)).path;
}

shell::ErrorOr<FileDescriptor> open_local_file(const DataFolder& data_folder,
                                               const std::string& path, int extra_flags,
                                               BeneathWay way) {
  if (path.empty()) return shell::fail(os_error_text(ENOENT));
  auto resolved = TRY(resolve_inside(data_folder, path));
  auto beneath = TRY(hold_folder(resolved));
  int fd = open_beneath(beneath.folder.get(), beneath.relative, O_RDONLY | extra_flags, way);
  if (fd < 0) {
    return shell::fail(leads_outside(-fd) ? kOutsideDataFolderText : os_error_text(-fd));
  }
  return FileDescriptor(fd);
}

shell::ErrorOr<std::vector<std::uint8_t>> read_local_file_worker(const DataFolder& data_folder,
                                                                 const std::string& path,
                                                                 BeneathWay way) {
  auto file = TRY(open_local_file(data_folder, path, 0, way));
  return read_open_file(file.get());
}

void delete_files_worker(const DataFolder& data_folder, const std::vector<std::string>& paths,
                         BeneathWay way) {
  for (const auto& path : paths) {
    auto resolved = resolve_inside(data_folder, path);
    if (!resolved) continue;
    auto beneath = hold_folder(resolved.value());
    if (!beneath) continue;
    const fs::path& relative = beneath.value().relative;
    const std::string name = relative.filename().native();
    if (name.empty() || name == ".") continue;  // the data folder itself
    FileDescriptor parent(open_beneath(beneath.value().folder.get(), relative.parent_path(),
                                       O_PATH | O_DIRECTORY, way));
    if (!parent.valid()) continue;
    struct stat info;
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    // A refusal leaves the file; the next path is taken all the same.
    ::unlinkat(parent.get(), name.c_str(), 0);
  }
}

}  // namespace velmora
