// read_json, write_json and get_appdata_dir: the page's private store of JSON texts in the data
// folder's "cache" folder, and where that data folder is. Each takes the data folder as the
// path service resolved it for this call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/base/result.hpp"

namespace velmora {

using DataFolder = shell::ErrorOr<std::filesystem::path>;

inline constexpr const char* kFileNotFoundText = "Файл не найден";
inline constexpr const char* kNoDataFolderText = "Не удалось получить путь к AppData";
inline constexpr const char* kNoCacheFolderText = "Не удалось создать папку cache";
inline constexpr const char* kNoAppdataDirPrefix = "Не удалось получить appdata directory: ";

// The cache file's path. The name is checked first, so a rejected name creates nothing; then
// the cache folder is created with its missing parents.
shell::ErrorOr<std::filesystem::path> cache_file_path(const DataFolder& data_folder,
                                                      std::string_view filename);

// The file's whole text, unparsed.
shell::ErrorOr<std::string> read_json(const DataFolder& data_folder, std::string_view filename);
// The same for a path that cache_file_path formed.
shell::ErrorOr<std::string> read_cache_file(const std::filesystem::path& path);

// Replaces the file's content with exactly the bytes of `data`.
shell::ErrorOr<void> write_json(const DataFolder& data_folder, std::string_view filename,
                                std::string_view data);
// write_json in its two steps: the file's path, with the folders it needs created; then the
// replacement itself, the part that waits on the disk.
shell::ErrorOr<std::filesystem::path> write_json_target(const DataFolder& data_folder,
                                                        std::string_view filename);
shell::ErrorOr<void> write_cache_file(const std::filesystem::path& path, std::string_view data);

// The data folder as a text; it need not exist.
shell::ErrorOr<std::string> get_appdata_dir(const DataFolder& data_folder);

}  // namespace velmora
