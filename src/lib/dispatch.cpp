#include "src/lib/dispatch.hpp"

#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/app/app.hpp"
#include "shell/app/tasks.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "src/lib/commands/cache_files.hpp"
#include "src/lib/commands/data_folder.hpp"
#include "src/lib/commands/download.hpp"
#include "src/lib/commands/local_files.hpp"
#include "src/lib/commands/rich_presence.hpp"
#include "src/lib/discord_rpc.hpp"

namespace velmora {

namespace {

using shell::ArgumentLookup;
using shell::CommandInvocation;
using shell::CommandReply;
using shell::ErrorOr;

constexpr std::string_view kReadJson = "read_json";
constexpr std::string_view kWriteJson = "write_json";
constexpr std::string_view kGetAppdataDir = "get_appdata_dir";
constexpr std::string_view kReadLocalFile = "read_local_file";
constexpr std::string_view kDeleteFilesAsync = "delete_files_async";
constexpr std::string_view kUpdateRichPresence = "update_rich_presence";
constexpr std::string_view kDownloadFileFromUrl = "download_file_from_url";

CommandReply failure_of(shell::Failure failure) {
  return CommandReply::failure(std::move(failure.text));
}

DataFolder data_folder_of(const shell::App* app) {
  if (!app) return shell::fail("unknown path");
  return resolve_data_folder(app->config().identifier);
}

// --- synchronous commands: arguments in table order, the first failure is the reply ---------

// The key under which the writer queues a cache file's replacements.
std::string writer_key(const std::filesystem::path& path) {
  return path.lexically_normal().native();
}

// Runs `serve` on the writer behind every write of `path` queued before it, and answers on the
// main loop, where the route (and the page's reply it holds) is also let go.
template <typename Serve>
void answer_from_writer(shell::App& app, const shell::ReplyRoute& route, std::string_view name,
                        const std::filesystem::path& path, Serve serve) {
  app.writer().post(
      writer_key(path), [&app, route = route, name, serve = std::move(serve)]() mutable {
        auto reply = std::make_shared<CommandReply>(shell::run_command(name, serve));
        app.post_to_main(
            [route = std::move(route), reply] { shell::deliver_reply(route, std::move(*reply)); });
      });
}

// Answers at once, unless a write of the same file is still on its way to the disk: then after
// it, so the read sees the text that write gave.
void serve_read_json(const CommandInvocation& call) {
  auto* app = shell::read_app_handle_argument(ArgumentLookup(kReadJson, "app", call));
  auto filename = shell::read_text_argument(ArgumentLookup(kReadJson, "filename", call));
  if (!filename)
    return (void)shell::deliver_reply(call.reply, failure_of(filename.release_error()));
  auto path = cache_file_path(data_folder_of(app), filename.value());
  if (!path) return (void)shell::deliver_reply(call.reply, failure_of(path.release_error()));
  auto read = [path = path.value()] { return shell::encode_command_result(read_cache_file(path)); };
  if (app && app->writer().pending(writer_key(path.value()))) {
    answer_from_writer(*app, call.reply, kReadJson, path.value(), std::move(read));
    return;
  }
  shell::deliver_reply(call.reply, shell::run_command(kReadJson, read));
}

// The arguments and the folders are settled at once; the replacement and its flush run on the
// writer, and the page hears back only once the new text is safe on the disk.
void serve_write_json(const CommandInvocation& call) {
  auto* app = shell::read_app_handle_argument(ArgumentLookup(kWriteJson, "app", call));
  auto filename = shell::read_text_argument(ArgumentLookup(kWriteJson, "filename", call));
  if (!filename)
    return (void)shell::deliver_reply(call.reply, failure_of(filename.release_error()));
  auto data = shell::read_text_argument(ArgumentLookup(kWriteJson, "data", call));
  if (!data) return (void)shell::deliver_reply(call.reply, failure_of(data.release_error()));
  auto path = write_json_target(data_folder_of(app), filename.value());
  if (!path) return (void)shell::deliver_reply(call.reply, failure_of(path.release_error()));
  answer_from_writer(*app, call.reply, kWriteJson, path.value(),
                     [path = path.value(), data = data.release_value()] {
                       return shell::encode_command_result(write_cache_file(path, data));
                     });
}

CommandReply serve_get_appdata_dir(const CommandInvocation& call) {
  auto* app = shell::read_app_handle_argument(ArgumentLookup(kGetAppdataDir, "app", call));
  return shell::encode_command_result(get_appdata_dir(data_folder_of(app)));
}

CommandReply serve_update_rich_presence(const CommandInvocation& call) {
  auto* app = shell::read_app_handle_argument(ArgumentLookup(kUpdateRichPresence, "state", call));
  DiscordRPC* state = app ? app->state<DiscordRPC>() : nullptr;
  // Registered at start-up before the shell runs; only a shell built without it lacks it.
  if (!state) return CommandReply::failure("the Discord state is not managed");
  auto details = shell::read_text_argument(ArgumentLookup(kUpdateRichPresence, "details", call));
  if (!details) return failure_of(details.release_error());
  auto state_text =
      shell::read_text_argument(ArgumentLookup(kUpdateRichPresence, "stateText", call));
  if (!state_text) return failure_of(state_text.release_error());
  auto large_image =
      shell::read_text_argument(ArgumentLookup(kUpdateRichPresence, "largeImage", call));
  if (!large_image) return failure_of(large_image.release_error());
  return shell::encode_command_result(
      update_rich_presence(*state, details.value(), state_text.value(), large_image.value()));
}

// --- asynchronous commands: run by their task on a worker thread ----------------------------

CommandReply serve_read_local_file(CommandInvocation& call) {
  auto* app = call.webview.app;
  auto path = shell::read_text_argument(ArgumentLookup(kReadLocalFile, "path", call));
  if (!path) return failure_of(path.release_error());
  return shell::encode_command_result(shell::run_blocking<std::vector<std::uint8_t>>(
      app->runtime(), "read_local_file_worker",
      [folder = data_folder_of(app), path = path.release_value()] {
        return read_local_file_worker(folder, path);
      }));
}

CommandReply serve_delete_files_async(CommandInvocation& call) {
  auto* app = call.webview.app;
  auto paths = shell::read_text_list_argument(ArgumentLookup(kDeleteFilesAsync, "paths", call));
  if (!paths) return failure_of(paths.release_error());
  auto done = shell::run_blocking<bool>(
      app->runtime(), "delete_files_worker",
      [folder = data_folder_of(app), paths = paths.release_value()]() -> ErrorOr<bool> {
        delete_files_worker(folder, paths);
        return true;
      });
  if (!done) return failure_of(done.release_error());
  return CommandReply::success(nullptr);
}

CommandReply serve_download_file_from_url(CommandInvocation& call) {
  auto* app = shell::read_app_handle_argument(ArgumentLookup(kDownloadFileFromUrl, "app", call));
  auto relative_path =
      shell::read_text_argument(ArgumentLookup(kDownloadFileFromUrl, "relativePath", call));
  if (!relative_path) return failure_of(relative_path.release_error());
  auto filename = shell::read_text_argument(ArgumentLookup(kDownloadFileFromUrl, "filename", call));
  if (!filename) return failure_of(filename.release_error());
  auto url = shell::read_text_argument(ArgumentLookup(kDownloadFileFromUrl, "url", call));
  if (!url) return failure_of(url.release_error());
  return shell::encode_command_result(download_file_from_url(
      data_folder_of(app), relative_path.value(), filename.value(), url.value()));
}

template <typename Serve>
void answer_now(const CommandInvocation& call, std::string_view name, Serve serve) {
  shell::deliver_reply(call.reply, shell::run_command(name, [&] { return serve(call); }));
}

// The cache-file commands answer themselves: at once, or from the writer.
template <typename Serve>
void answer_in_order(const CommandInvocation& call, std::string_view name, Serve serve) {
  auto outcome = shell::run_command(name, [&] {
    serve(call);
    return CommandReply::success(nullptr);
  });
  if (!outcome.ok) shell::deliver_reply(call.reply, std::move(outcome));
}

void answer_later(CommandInvocation call, std::string_view name, shell::CommandTask task) {
  shell::spawn_command_task(std::move(call), std::string(name), std::move(task));
}

}  // namespace

std::optional<NativeCommand> match_native_command(std::string_view name) {
  switch (name.size()) {
    case kReadJson.size():
      if (name == kReadJson) return NativeCommand::kReadJson;
      break;
    case kWriteJson.size():
      if (name == kWriteJson) return NativeCommand::kWriteJson;
      break;
    case kGetAppdataDir.size():
      static_assert(kGetAppdataDir.size() == kReadLocalFile.size());
      if (name == kGetAppdataDir) return NativeCommand::kGetAppdataDir;
      if (name == kReadLocalFile) return NativeCommand::kReadLocalFile;
      break;
    case kDeleteFilesAsync.size():
      if (name == kDeleteFilesAsync) return NativeCommand::kDeleteFilesAsync;
      break;
    case kUpdateRichPresence.size():
      if (name == kUpdateRichPresence) return NativeCommand::kUpdateRichPresence;
      break;
    case kDownloadFileFromUrl.size():
      if (name == kDownloadFileFromUrl) return NativeCommand::kDownloadFileFromUrl;
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool dispatch_command(CommandInvocation invocation) {
  auto command = match_native_command(invocation.command);
  if (!command) return false;
  switch (*command) {
    case NativeCommand::kReadJson:
      answer_in_order(invocation, kReadJson, serve_read_json);
      break;
    case NativeCommand::kWriteJson:
      answer_in_order(invocation, kWriteJson, serve_write_json);
      break;
    case NativeCommand::kGetAppdataDir:
      answer_now(invocation, kGetAppdataDir, serve_get_appdata_dir);
      break;
    case NativeCommand::kUpdateRichPresence:
      answer_now(invocation, kUpdateRichPresence, serve_update_rich_presence);
      break;
    case NativeCommand::kReadLocalFile:
      answer_later(std::move(invocation), kReadLocalFile, serve_read_local_file);
      break;
    case NativeCommand::kDeleteFilesAsync:
      answer_later(std::move(invocation), kDeleteFilesAsync, serve_delete_files_async);
      break;
    case NativeCommand::kDownloadFileFromUrl:
      answer_later(std::move(invocation), kDownloadFileFromUrl, serve_download_file_from_url);
      break;
  }
  return true;
}

}  // namespace velmora
