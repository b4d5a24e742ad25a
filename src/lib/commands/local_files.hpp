// The file work of read_local_file and delete_files_async, run on the blocking pool. Paths are
// taken as the page gives them, absolute or relative to the current folder, but only paths that
// resolve (symbolic links followed) inside the data folder are read or deleted: the page names
// nothing else, and a page must not be able to read or delete the user's other files. The checked
// path is then opened beneath a handle of the data folder, following no link, so another process
// cannot swap a link in between the check and the open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"
#include "src/lib/commands/cache_files.hpp"
#include "src/lib/commands/file_io.hpp"
#include "src/lib/commands/open_beneath.hpp"

namespace velmora {

inline constexpr const char* kOutsideDataFolderText = "Доступ запрещён: путь вне папки данных";

// The path, resolved, when it lies inside the data folder (or is the folder itself).
shell::ErrorOr<std::filesystem::path> confine_to_data_folder(const DataFolder& data_folder,
                                                             std::string_view path);

// The file read_local_file reads for `path`, opened beneath the data folder with O_RDONLY and
// `extra_flags`, or the system's error text with nothing in front. Shared with the web
// process's reader, so both refuse alike.
shell::ErrorOr<FileDescriptor> open_local_file(const DataFolder& data_folder,
                                               const std::string& path, int extra_flags = 0,
                                               BeneathWay way = BeneathWay::kBest);

// The file's bytes, or the system's error text with nothing in front.
shell::ErrorOr<std::vector<std::uint8_t>> read_local_file_worker(
    const DataFolder& data_folder, const std::string& path, BeneathWay way = BeneathWay::kBest);

// Deletes each path that names a plain file inside the data folder, in order; paths that are
// missing, folders, outside, or refused are passed over without a word.
void delete_files_worker(const DataFolder& data_folder, const std::vector<std::string>& paths,
                         BeneathWay way = BeneathWay::kBest);

}  // namespace velmora
