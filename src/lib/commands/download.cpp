#include "src/lib/commands/download.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "shell/base/atomic_file.hpp"
#include "src/lib/commands/data_folder.hpp"
#include "src/lib/commands/os_error.hpp"
#include "src/lib/commands/relative_name.hpp"

namespace velmora {

shell::ErrorOr<double> download_file_from_url(const DataFolder& data_folder,
                                              std::string_view relative_path,
                                              std::string_view filename, const std::string& url,
                                              const FetchLimits& limits) {
  TRY(check_relative_name(relative_path));
  TRY(check_relative_name(filename));
  if (!data_folder) return shell::fail(kNoDataFolderText);
  auto folder = join_relative_name(data_folder.value(), relative_path);
  if (!create_folder_tree(folder)) return shell::fail(kNoCacheFolderText);
  auto target = join_relative_name(folder, filename);

  // The body goes to a hidden new file beside the target as it arrives, so memory does not grow
  // with it; the file is created with the first byte, so a request that fails before any body
  // creates nothing, and it replaces the target only once the whole body is in.
  std::optional<shell::AtomicReplacement> file;
  std::optional<shell::AtomicFailure> stored;
  auto open_file = [&] {
    shell::AtomicFailure failure{};
    auto begun = shell::AtomicReplacement::begin(target, 0666, &failure);
    if (begun) {
      file.emplace(std::move(*begun));
    } else {
      stored = failure;
    }
  };
  BodySink sink = [&](std::span<const std::uint8_t> piece) {
    if (!file && !stored) open_file();
    if (!stored) stored = file->write(piece);
    return !stored;
  };
  StreamResult fetched = fetch_url_into(url, sink, limits);
  auto store_failure = [](const shell::AtomicFailure& failure) {
    const char* prefix = failure.stage == shell::AtomicFailure::Stage::kCreate
                             ? "Не удалось создать файл: "
                             : "Ошибка при записи файла: ";
    return shell::fail(prefix + shell::write_failure_text(failure));
  };
  if (stored) return store_failure(*stored);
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
  if (!file) open_file();  // an empty body
  if (!stored) stored = file->commit();
  if (stored) return store_failure(*stored);
  return std::ldexp(static_cast<double>(std::get<std::uint64_t>(fetched)), -20);
}

}  // namespace velmora
