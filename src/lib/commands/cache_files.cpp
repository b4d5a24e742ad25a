/*
 * Keeps the page's JSON texts as files under the data folder's "cache" folder. cache_file_path is
 * the shared gate: it checks the relative name, needs a resolved data folder, creates the cache
 * folder and joins the name onto it. Reads go through read_cache_file, which needs the path to be
 * reportable and the content to be valid UTF-8. Writes run write_json_target and then
 * write_cache_file, which replaces the file whole.
 */
#include "src/lib/commands/cache_files.hpp"

#include <cstdint>
#include <span>

#include "src/lib/commands/data_folder.hpp"
#include "src/lib/commands/file_io.hpp"
#include "src/lib/commands/relative_name.hpp"
#include "src/lib/commands/text_encoding.hpp"

namespace velmora {

shell::ErrorOr<std::filesystem::path> cache_file_path(const DataFolder& data_folder,
                                                      std::string_view filename) {
  // The name is checked before the data folder, so a bad name fails with its own error even when
  // there is no data folder.
  TRY(check_relative_name(filename));
  if (!data_folder) return shell::fail(kNoDataFolderText);
  auto cache = data_folder.value() / "cache";
  // The error text from create_folder_tree is dropped here in favour of the fixed message.
  if (!create_folder_tree(cache)) return shell::fail(kNoCacheFolderText);
  return join_relative_name(cache, filename);
}

shell::ErrorOr<std::string> read_json(const DataFolder& data_folder, std::string_view filename) {
  // Reading also creates the cache folder, through cache_file_path.
  return read_cache_file(TRY(cache_file_path(data_folder, filename)));
}

shell::ErrorOr<std::string> read_cache_file(const std::filesystem::path& path) {
  // Any reason the system cannot report on the path counts as no file; a file that exists but
  // cannot be read fails below with the system's text.
  if (!has_metadata(path)) return shell::fail(kFileNotFoundText);
  auto bytes = TRY(read_entire_file(path));
  std::string text(bytes.begin(), bytes.end());
  // The text is checked as a whole, so a file with any invalid UTF-8 is refused rather than
  // returned in part.
  if (!is_valid_utf8(text)) return shell::fail("stream did not contain valid UTF-8");
  return text;
}

shell::ErrorOr<void> write_json(const DataFolder& data_folder, std::string_view filename,
                                std::string_view data) {
  return write_cache_file(TRY(write_json_target(data_folder, filename)), data);
}

shell::ErrorOr<std::filesystem::path> write_json_target(const DataFolder& data_folder,
                                                        std::string_view filename) {
  auto path = TRY(cache_file_path(data_folder, filename));
  // A filename with folders in it, such as "a/b.json", gets its parent folders created here. This
  // step passes create_folder_tree's own error text on.
  if (auto parent = path.parent_path(); !parent.empty()) TRY(create_folder_tree(parent));
  return path;
}

shell::ErrorOr<void> write_cache_file(const std::filesystem::path& path, std::string_view data) {
  // A view over the string's bytes, not a copy, so `data` must stay alive for the call.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                      data.size());
  // Only the failure's text is passed on; its stage is dropped.
  if (auto failure = replace_file_contents(path, bytes)) {
    return shell::fail(std::move(failure->text));
  }
  return {};
}

shell::ErrorOr<std::string> get_appdata_dir(const DataFolder& data_folder) {
  // The data folder's own error text is appended to the prefix.
  if (!data_folder) return shell::fail(kNoAppdataDirPrefix + data_folder.error());
  return path_to_text(data_folder.value());
}

}  // namespace velmora
