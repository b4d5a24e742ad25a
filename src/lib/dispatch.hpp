// The program's single command handler: the seven native commands.
#pragma once

#include <optional>
#include <string_view>

#include "shell/ipc/invocation.hpp"

namespace velmora {

enum class NativeCommand {
  kReadJson,
  kWriteJson,
  kGetAppdataDir,
  kReadLocalFile,
  kDeleteFilesAsync,
  kUpdateRichPresence,
  kDownloadFileFromUrl,
};

// Exact, case-sensitive match of a command name: one length test and at most two comparisons.
std::optional<NativeCommand> match_native_command(std::string_view name);

// True for the seven command names (the call is answered, now or by its task); false otherwise,
// leaving the reply to the shell.
bool dispatch_command(shell::CommandInvocation invocation);

}  // namespace velmora
