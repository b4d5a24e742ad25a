// Readies a web context for the web process extension that reads the data folder's files for
// our page (src/web_extension/): where the extension lies and what it starts with.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace shell {

// The extension folder beside `program` (a build folder) or under its install prefix; none when
// neither holds the extension.
std::optional<std::filesystem::path> local_bytes_extension_folder(
    const std::filesystem::path& program);

// To be called before the context's first web view, with the application identifier that names
// the data folder; gives the context back. Does nothing, so the page reads through the command
// as before, when the extension is missing or there is no data folder to read.
WebKitWebContext* enable_local_bytes_extension(WebKitWebContext* context,
                                               std::string_view identifier);

}  // namespace shell
