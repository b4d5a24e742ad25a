// The file work of read_local_file and delete_files_async, run on the blocking pool. Paths are
// taken as the page gives them, absolute or relative to the current folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace velmora {

// The file's bytes, or the system's error text with nothing in front.
shell::ErrorOr<std::vector<std::uint8_t>> read_local_file_worker(const std::string& path);

// Deletes each path that names a plain file, in order; paths that are missing, folders or
// refused are passed over without a word.
void delete_files_worker(const std::vector<std::string>& paths);

}  // namespace velmora
