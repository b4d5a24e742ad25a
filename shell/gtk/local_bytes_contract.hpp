// What the program and its web process extension (src/web_extension/) agree on: the reader's
// name on our page's global object, the form of the data handed to the extension at start, and
// where the extension lies. No GTK here: the extension cannot include the program's WebKit API.
#pragma once

inline constexpr const char* kLocalBytesReader = "__velmora_read_local_file";
// The data folder the reader reads in, then the build the program was made in. The reader is
// given to our own pages (page_origin.hpp), and only by the extension of the program's own build:
// the updater replaces the program file alone, and a reader left from an earlier build may not
// confine paths as this program's commands do.
inline constexpr const char* kLocalBytesInitFormat = "(ss)";
#ifndef VELMORA_BUILD_ID
#error "VELMORA_BUILD_ID names the build that the program and its extension come from"
#endif
inline constexpr const char* kLocalBytesBuild = VELMORA_BUILD_ID;
inline constexpr const char* kExtensionFileName = "libvelmora_local_bytes.so";
// Beside the program in a build folder; under the prefix's lib/velmora once installed.
inline constexpr const char* kExtensionFolderBesideProgram = "web-extensions";
inline constexpr const char* kExtensionFolderInstalled = "../lib/velmora/web-extensions";
