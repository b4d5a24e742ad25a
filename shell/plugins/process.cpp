/*
 * Provides the "process" plugin and its two commands, "exit" and "restart", both of which run in
 * order with other commands. Exit asks the host to end with the integer "code" argument, or 0.
 * Restart first spawns a detached copy of the running executable with the launch's arguments and
 * working folder, and asks the host to end with code 0 only once that spawn has succeeded.
 */
#include "shell/plugins/process.hpp"

#include <glib.h>

#include <vector>

#include "shell/app/command_table.hpp"
#include "shell/platform/paths.hpp"

namespace shell {

namespace {

// Starts the program again with the same arguments, detached from this process.
ErrorOr<void> start_again(const PluginHost& host) {
  auto exe = TRY(platform::executable_path());
  // argv[0] is the resolved executable path rather than the launch's own first argument; the
  // launch's remaining arguments follow it unchanged.
  std::vector<std::string> args{exe.string()};
  const auto& launch = host.launch().arguments;
  if (launch.size() > 1) args.insert(args.end(), launch.begin() + 1, launch.end());
  std::vector<gchar*> argv;
  // g_spawn_async wants non-const gchar pointers; they point into `args`, which is not touched
  // again, and the list must end with a null pointer.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  std::string cwd = host.launch().working_directory.string();
  // An empty working folder is passed as null, so the child starts in this process's current
  // folder.
  if (!g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), nullptr, G_SPAWN_DEFAULT,
                     nullptr, nullptr, nullptr, &error)) {
    // The message is copied out before the GError that owns it is freed.
    std::string text = error->message;
    g_error_free(error);
    return fail(text);
  }
  return {};
}

// Both end the process, so neither answers unless it fails to.
ErrorOr<void> exit_process(PluginHost& host, CommandInvocation& call) {
  const Json& code = json_argument(call, "code");
  // A missing or non-integer code ends with 0: {"code": 3} exits with 3, {"code": "3"} with 0.
  host.request_exit(code.is_number_integer() ? code.get<int>() : 0);
  return {};
}

ErrorOr<void> restart_process(PluginHost& host, CommandInvocation&) {
  // When the spawn fails, TRY returns here, so this process keeps running and the page gets the
  // error.
  TRY(start_again(host));
  host.request_exit(0);
  return {};
}

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() {
  return std::make_unique<TablePlugin>("process",
                                       CommandTable{
                                           command("exit", Run::kInOrder, exit_process),
                                           command("restart", Run::kInOrder, restart_process),
                                       });
}

}  // namespace shell
