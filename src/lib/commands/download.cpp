#include "src/lib/commands/download.hpp"

#include <cmath>

#include "src/lib/commands/data_folder.hpp"
#include "src/lib/commands/file_io.hpp"
#include "src/lib/commands/relative_name.hpp"

namespace velmora {

shell::ErrorOr<double> download_file_from_url(const DataFolder& data_folder,
                                              std::string_view relative_path,
                                              std::string_view filename, const std::string& url,
                                              const FetchLimits& limits) {
  if (auto checked = check_relative_name(relative_path); !checked) return checked.release_error();
  if (auto checked = check_relative_name(filename); !checked) return checked.release_error();
  if (!data_folder) return shell::fail(kNoDataFolderText);
  auto folder = join_relative_name(data_folder.value(), relative_path);
  if (!create_folder_tree(folder)) return shell::fail(kNoCacheFolderText);
  auto target = join_relative_name(folder, filename);

  FetchResult fetched = fetch_url(url, limits);
  if (auto* failure = std::get_if<FetchFailure>(&fetched)) {
    switch (failure->kind) {
      case FetchFailure::Kind::kClient:
        return shell::fail("Не удалось создать HTTP-клиент: " + failure->description);
      case FetchFailure::Kind::kRequest:
        return shell::fail("Ошибка запроса: " + failure->description);
      case FetchFailure::Kind::kStatus:
        return shell::fail("Ошибка HTTP: " + failure->description);
      case FetchFailure::Kind::kBody:
        return shell::fail("Ошибка чтения тела: " + failure->description);
    }
  }
  const auto& body = std::get<std::vector<std::uint8_t>>(fetched);
  if (auto failure = replace_file_contents(target, body)) {
    const char* prefix = failure->stage == ReplaceFailure::Stage::kCreate
                             ? "Не удалось создать файл: "
                             : "Ошибка при записи файла: ";
    return shell::fail(prefix + failure->text);
  }
  return std::ldexp(static_cast<double>(body.size()), -20);
}

}  // namespace velmora
