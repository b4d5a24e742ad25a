#include "shell/gtk/web_extension_setup.hpp"

#include <string>
#include <system_error>

#include "shell/gtk/local_bytes_contract.hpp"
#include "shell/platform/paths.hpp"

namespace shell {

namespace fs = std::filesystem;

std::optional<fs::path> local_bytes_extension_folder(const fs::path& program) {
  for (const char* relative : {kExtensionFolderBesideProgram, kExtensionFolderInstalled}) {
    const fs::path folder = program.parent_path() / relative;
    std::error_code error;
    if (fs::is_regular_file(folder / kExtensionFileName, error)) {
      return fs::weakly_canonical(folder, error);
    }
  }
  return std::nullopt;
}

WebKitWebContext* enable_local_bytes_extension(WebKitWebContext* context,
                                               std::string_view identifier) {
  auto base = platform::roaming_app_data_dir();
  if (!base) return context;
  const fs::path data_folder = base.value() / std::string(identifier);
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return context;
  const auto folder = local_bytes_extension_folder(program);
  if (!folder) return context;
  // The reader opens files beneath the data folder's handle, so the folder must exist first.
  fs::create_directories(data_folder, error);
  if (error || !fs::is_directory(data_folder, error)) return context;
  // The confined web process sees the data folder only as bound in, read-only: the reader reads.
  webkit_web_context_add_path_to_sandbox(context, data_folder.c_str(), TRUE);
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(kLocalBytesInitFormat, data_folder.c_str(), kLocalBytesBuild));
  return context;
}

}  // namespace shell
