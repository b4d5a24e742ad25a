#include "src/lib/commands/local_files.hpp"

#include <unistd.h>

#include "src/lib/commands/file_io.hpp"

namespace velmora {

shell::ErrorOr<std::vector<std::uint8_t>> read_local_file_worker(const std::string& path) {
  return read_entire_file(path);
}

void delete_files_worker(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (!has_metadata(path) || !is_plain_file(path)) continue;
    ::unlink(path.c_str());  // a refusal leaves the file; the next path is taken all the same
  }
}

}  // namespace velmora
