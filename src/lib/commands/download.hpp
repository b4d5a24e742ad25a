// download_file_from_url: fetches one URL and stores the whole body under the data folder.
#pragma once

#include <string>
#include <string_view>

#include "src/lib/commands/cache_files.hpp"
#include "src/lib/commands/http_fetch.hpp"

namespace velmora {

// Stores the body of `url` as `filename` in the data folder's `relative_path` folder (created
// when missing) and gives its size in MiB.
shell::ErrorOr<double> download_file_from_url(const DataFolder& data_folder,
                                              std::string_view relative_path,
                                              std::string_view filename, const std::string& url,
                                              const FetchLimits& limits = {});

}  // namespace velmora
