#include "src/lib/dispatch.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/command_table.hpp"
#include "shell/app/tasks.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/ipc/plugin_host.hpp"
#include "src/lib/commands/cache_files.hpp"
#include "src/lib/commands/data_folder.hpp"
#include "src/lib/commands/download.hpp"
#include "src/lib/commands/local_files.hpp"
#include "src/lib/commands/rich_presence.hpp"
#include "src/lib/discord_rpc.hpp"

namespace velmora {

namespace {

using shell::CommandInvocation;
using shell::CommandReply;
using shell::ErrorOr;
using shell::PluginHost;
using shell::Run;

// The native commands' arguments tell their own reasons (shell/ipc/ipc_arguments.hpp).
ErrorOr<std::string> text(const CommandInvocation& call, std::string_view key) {
  return shell::text_argument(call, key, shell::kToldReason);
}

DataFolder data_folder_of(const PluginHost& host) {
  return resolve_data_folder(host.config().identifier);
}

// The key under which the writer queues a cache file's replacements.
std::string writer_key(const std::filesystem::path& path) {
  return path.lexically_normal().native();
}

// Runs `serve` on the writer behind every write of `path` queued before it, and answers on the
// main loop, where the route (and the page's reply it holds) is also let go.
template <typename Serve>
void answer_from_writer(PluginHost& host, const shell::ReplyRoute& route, std::string_view name,
                        const std::filesystem::path& path, Serve serve) {
  host.writer().post(
      writer_key(path), [&host, route = route, name, serve = std::move(serve)]() mutable {
        auto reply = std::make_shared<CommandReply>(shell::run_command(name, serve));
        host.post_to_main([route = std::move(route), reply] { route.deliver(std::move(*reply)); });
      });
}

// --- on the main thread, arguments in table order: the first failure is the reply ------------

// Answers at once, unless a write of the same file is still on its way to the disk: then after
// it, so the read sees the text that write gave.
ErrorOr<void> read_json_in_order(PluginHost& host, CommandInvocation& call) {
  auto filename = TRY(text(call, "filename"));
  auto path = TRY(cache_file_path(data_folder_of(host), filename));
  auto read = [path] { return shell::encode_command_result(read_cache_file(path)); };
  if (host.writer().pending(writer_key(path))) {
    answer_from_writer(host, call.reply, "read_json", path, std::move(read));
  } else {
    call.reply.deliver(shell::run_command("read_json", read));
  }
  return {};
}

// The arguments and the folders are settled at once; the replacement and its flush run on the
// writer, and the page hears back only once the new text is safe on the disk.
ErrorOr<void> write_json_in_order(PluginHost& host, CommandInvocation& call) {
  auto filename = TRY(text(call, "filename"));
  auto data = TRY(text(call, "data"));
  auto path = TRY(write_json_target(data_folder_of(host), filename));
  answer_from_writer(host, call.reply, "write_json", path, [path, data = std::move(data)] {
    return shell::encode_command_result(write_cache_file(path, data));
  });
  return {};
}

ErrorOr<std::string> get_appdata_dir_now(PluginHost& host, CommandInvocation&) {
  return get_appdata_dir(data_folder_of(host));
}

ErrorOr<void> update_rich_presence_now(PluginHost& host, CommandInvocation& call) {
  DiscordRPC* state = host.state<DiscordRPC>();
  // Registered at start-up before the shell runs; only a shell built without it lacks it.
  if (!state) return shell::fail("the Discord state is not managed");
  auto details = TRY(text(call, "details"));
  auto state_text = TRY(text(call, "stateText"));
  auto large_image = TRY(text(call, "largeImage"));
  return update_rich_presence(*state, details, state_text, large_image);
}

// --- on a runtime worker, file work further on the blocking pool -----------------------------

ErrorOr<std::vector<std::uint8_t>> read_local_file_on_pool(PluginHost& host,
                                                           CommandInvocation& call) {
  auto path = TRY(text(call, "path"));
  return shell::run_blocking<std::vector<std::uint8_t>>(
      host.runtime(), "read_local_file_worker",
      [folder = data_folder_of(host), path = std::move(path)] {
        return read_local_file_worker(folder, path);
      });
}

ErrorOr<void> delete_files_on_pool(PluginHost& host, CommandInvocation& call) {
  auto paths = TRY(shell::text_list_argument(call, "paths", shell::kToldReason));
  TRY(shell::run_blocking<bool>(
      host.runtime(), "delete_files_worker",
      [folder = data_folder_of(host), paths = std::move(paths)]() -> ErrorOr<bool> {
        delete_files_worker(folder, paths);
        return true;
      }));
  return {};
}

ErrorOr<double> download_file_on_pool(PluginHost& host, CommandInvocation& call) {
  auto relative_path = TRY(text(call, "relativePath"));
  auto filename = TRY(text(call, "filename"));
  auto url = TRY(text(call, "url"));
  return download_file_from_url(data_folder_of(host), relative_path, filename, url);
}

const shell::CommandTable& native_commands() {
  static const shell::CommandTable table = {
      shell::command("read_json", Run::kInOrder, read_json_in_order),
      shell::command("write_json", Run::kInOrder, write_json_in_order),
      shell::command("get_appdata_dir", Run::kNow, get_appdata_dir_now),
      shell::command("read_local_file", Run::kOnPool, read_local_file_on_pool),
      shell::command("delete_files_async", Run::kOnPool, delete_files_on_pool),
      shell::command("update_rich_presence", Run::kNow, update_rich_presence_now),
      shell::command("download_file_from_url", Run::kOnPool, download_file_on_pool),
  };
  return table;
}

}  // namespace

bool is_native_command(std::string_view name) {
  return shell::find_command(native_commands(), name) != nullptr;
}

bool dispatch_command(CommandInvocation invocation) {
  const auto* entry = shell::find_command(native_commands(), invocation.command);
  if (!entry) return false;
  if (!invocation.webview.host) {
    // Only a call made outside the shell comes without the application.
    invocation.reply.deliver(CommandReply::failure("unknown path"));
    return true;
  }
  // A body that throws is answered with the command's error text instead of ending the program.
  const shell::ReplyRoute reply = invocation.reply;
  return shell::answer_throw(
      [&] { return shell::serve_command(native_commands(), *invocation.webview.host, invocation); },
      [&](std::optional<std::string_view> message) {
        reply.deliver(CommandReply::failure(shell::command_failed_text(entry->name, message)));
        return true;
      });
}

}  // namespace velmora
