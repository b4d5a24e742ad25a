#include "src/lib/commands/local_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "src/lib/commands/file_io.hpp"
#include "src/lib/commands/os_error.hpp"

namespace velmora {

namespace fs = std::filesystem;

shell::ErrorOr<fs::path> confine_to_data_folder(const DataFolder& data_folder,
                                                std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return shell::fail(kNulInPathText);
  if (!data_folder) return shell::fail(kNoDataFolderText);
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(data_folder.value(), error);
  if (error) return shell::fail(os_error_text(error.value()));
  // An empty path names nothing; it must not become the current folder.
  const fs::path resolved = path.empty() ? fs::path() : fs::weakly_canonical(fs::path(path), error);
  if (error) return shell::fail(os_error_text(error.value()));
  auto [folder_end, rest] =
      std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
  if (path.empty() || folder_end != folder.end()) return shell::fail(kOutsideDataFolderText);
  return resolved;
}

shell::ErrorOr<std::vector<std::uint8_t>> read_local_file_worker(const DataFolder& data_folder,
                                                                 const std::string& path) {
  if (path.empty()) return shell::fail(os_error_text(ENOENT));
  auto confined = confine_to_data_folder(data_folder, path);
  if (!confined) return confined.release_error();
  return read_entire_file(confined.value());
}

void delete_files_worker(const DataFolder& data_folder, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    auto confined = confine_to_data_folder(data_folder, path);
    if (!confined) continue;
    if (!has_metadata(confined.value()) || !is_plain_file(confined.value())) continue;
    // A refusal leaves the file; the next path is taken all the same.
    ::unlink(confined.value().c_str());
  }
}

}  // namespace velmora
