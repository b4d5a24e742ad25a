// What the program and its web process extension (src/web_extension/) agree on: the reader's
// name on our page's global object, the form of the data handed to the extension at start, and
// where the extension lies. No GTK here: the extension cannot include the program's WebKit API.
#pragma once

inline constexpr const char* kLocalBytesReader = "__velmora_read_local_file";
// The data folder the reader reads in; the reader is given to our own pages (page_origin.hpp).
inline constexpr const char* kLocalBytesInitFormat = "(s)";
inline constexpr const char* kExtensionFileName = "libvelmora_local_bytes.so";
// Beside the program in a build folder; under the prefix's lib/velmora once installed.
inline constexpr const char* kExtensionFolderBesideProgram = "web-extensions";
inline constexpr const char* kExtensionFolderInstalled = "../lib/velmora/web-extensions";
