/*
 * Tests dispatch_command, which SetUp installs as the app's command handler, on the native
 * commands. It covers which names are taken, the exact text of argument errors, the thread each
 * reply arrives on, the ordering of writes through the app's writer, file-system error text,
 * downloads from a loopback HTTP server, and exactly one reply per call under load. Each
 * invocation carries a ReplyRoute from ReplyLog tagged with its index in calls, so tests can
 * compare replies by call number and thread. XDG_DATA_HOME points at a temporary folder, so the
 * app's data folder is the identifier's folder inside it.
 */
#include "src/lib/dispatch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "shell/app/app.hpp"
#include "shell/app/router.hpp"
#include "shell/app/tasks.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "src/lib/discord_rpc.hpp"
#include "unit/commands_test_support.hpp"
#include "unit/loopback_server.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::CommandReply;
using shell::Json;
using testing::read_file;
using testing::write_file;

// Every reply of a test, with the thread it came on; waits for the ones still to come.
class ReplyLog {
 public:
  // call is the index that invocation assigned, and thread is the thread that delivered the reply.
  struct Entry {
    std::size_t call;
    CommandReply reply;
    std::thread::id thread;
  };

  // Each route appends its reply under the lock and wakes every waiter, from whichever thread
  // answers.
  shell::ReplyRoute route_for(std::size_t call) {
    return shell::ReplyRoute([this, call](CommandReply reply) {
      std::lock_guard lock(mutex_);
      entries_.push_back({call, std::move(reply), std::this_thread::get_id()});
      changed_.notify_all();
    });
  }
  // Returns false if fewer than count replies have arrived when the limit runs out. The predicate
  // form also returns at once when the replies are already logged.
  bool wait_for(std::size_t count, std::chrono::seconds limit = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return entries_.size() >= count; });
  }
  // Returns a copy, so callers can inspect entries while later replies keep arriving.
  std::vector<Entry> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto builder = shell::new_app_builder();
    // The shared DiscordRPC object becomes app state that update_rich_presence uses. It is never
    // connected in these tests, so presence calls are refused.
    shell::manage_state(builder, discord);
    shell::set_command_handler(builder, &dispatch_command);
    shell::CompiledContext context;
    context.configuration.identifier = "net.velmora.papp";
    app = std::make_unique<shell::App>(std::move(builder), std::move(context), shell::LaunchInfo{});
  }

  shell::CommandInvocation invocation(const std::string& command, shell::ArgumentPayload payload) {
    // Each call takes the next index from calls, so the first invocation of a test is call 0; its
    // webview is the app's "main" window.
    return {command, std::move(payload), {app.get(), "main", "main"}, log.route_for(calls++), {}};
  }

  // Dispatches and waits for the one reply.
  CommandReply call(const std::string& command, shell::ArgumentPayload payload = Json::object()) {
    // Replies already logged are counted first, so the reply returned is the first one to arrive
    // after this dispatch. This assumes no other call is still outstanding.
    std::size_t before = log.size();
    EXPECT_TRUE(dispatch_command(invocation(command, std::move(payload)))) << command;
    EXPECT_TRUE(log.wait_for(before + 1)) << command << " was not answered";
    auto entries = log.entries();
    // On a timeout a failure reply is returned, so the test goes on to report the mismatch instead
    // of reading out of range.
    return entries.size() > before ? entries[before].reply : CommandReply::failure("no reply");
  }

  static fs::path make_folder(const fs::path& path) {
    fs::create_directories(path);
    return path;
  }

  static std::string text_of(const CommandReply& reply) {
    return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
  }

  testing::TempFolder temp;
  // Members are built in declaration order. The temporary folder exists before XDG_DATA_HOME names
  // it, and data and files are derived from it after that.
  testing::ScopedEnv xdg{"XDG_DATA_HOME", temp.path().string()};
  fs::path data = temp.path() / "net.velmora.papp";
  fs::path files = make_folder(data / "files");  // where the local-file commands may act
  std::shared_ptr<DiscordRPC> discord = std::make_shared<DiscordRPC>();
  ReplyLog log;
  std::size_t calls = 0;
  std::unique_ptr<shell::App> app;  // last: its runtime stops before the rest goes
};

TEST_F(Dispatch, OnlyExactNamesAreHandled) {
  // Near misses of the real names: case changes, added whitespace, a missing underscore,
  // truncation, a suffix, a plugin-style name and wrong-case URL. None of them is handled, and
  // none gets a reply.
  for (const char* name : {"Read_json", "READ_JSON", "read_json ", " read_json", "readjson",
                           "read_jsonx", "get_appdata_dirs", "read_local_fil", "", "unknown",
                           "plugin:os|platform", "download_file_from_URL"}) {
    EXPECT_FALSE(dispatch_command(invocation(name, Json::object()))) << name;
  }
  EXPECT_EQ(log.size(), 0u);  // the shell, not the dispatcher, answers those
  for (const char* name :
       {"read_json", "write_json", "get_appdata_dir", "read_local_file", "delete_files_async",
        "update_rich_presence", "download_file_from_url"}) {
    // The exact names that the dispatcher handles.
    EXPECT_TRUE(is_native_command(name)) << name;
  }
}

TEST_F(Dispatch, ShellRejectsUnhandledNamesAsSent) {
  std::optional<CommandReply> reply;
  shell::route_call(*app,
                    {"Read_json",
                     Json::object(),
                     {app.get(), "main", "main"},
                     shell::ReplyRoute([&](CommandReply r) { reply = r; }),
                     {}},
                    true);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  // The shell's answer quotes the name as it was sent, with its original case.
  EXPECT_EQ(reply->value, "Command Read_json not found");
}

TEST_F(Dispatch, ArgumentErrorsNameKeyCommandAndReason) {
  struct Case {
    std::string command;
    shell::ArgumentPayload payload;
    std::string text;
  };
  // Every error reads "invalid args `key` for command `name`: reason". An array payload counts as
  // a missing key, and a bytes payload has its own reason. Keys are camelCase, so state_text does
  // not stand in for stateText.
  const std::vector<Case> cases = {
      {"read_json", Json::object(),
       "invalid args `filename` for command `read_json`: command read_json missing required key "
       "filename"},
      {"read_json", Json::array({"x.json"}),
       "invalid args `filename` for command `read_json`: command read_json missing required key "
       "filename"},
      {"read_json", Json{{"filename", 5}},
       "invalid args `filename` for command `read_json`: invalid type: integer `5`, expected a "
       "string"},
      {"read_json", Json{{"filename", nullptr}},
       "invalid args `filename` for command `read_json`: invalid type: null, expected a string"},
      {"read_json", Json{{"filename", Json::object()}},
       "invalid args `filename` for command `read_json`: invalid type: map, expected a string"},
      {"read_json", Json{{"filename", true}},
       "invalid args `filename` for command `read_json`: invalid type: boolean `true`, expected a "
       "string"},
      {"read_json", std::vector<std::uint8_t>{1, 2},
       "invalid args `filename` for command `read_json`: command read_json expected a value for "
       "key filename but the IPC call used a bytes payload"},
      // The first parameter that fails is the one reported.
      {"write_json", Json{{"data", 1}},
       "invalid args `filename` for command `write_json`: command write_json missing required key "
       "filename"},
      {"write_json", Json{{"filename", "x.json"}, {"data", Json::array()}},
       "invalid args `data` for command `write_json`: invalid type: sequence, expected a string"},
      {"update_rich_presence", Json{{"details", "d"}, {"state_text", "s"}, {"largeImage", "l"}},
       "invalid args `stateText` for command `update_rich_presence`: command update_rich_presence "
       "missing required key stateText"},
      {"update_rich_presence", Json{{"details", "d"}, {"stateText", "s"}},
       "invalid args `largeImage` for command `update_rich_presence`: command "
       "update_rich_presence missing required key largeImage"},
      {"read_local_file", std::vector<std::uint8_t>{1},
       "invalid args `path` for command `read_local_file`: command read_local_file expected a "
       "value for key path but the IPC call used a bytes payload"},
      {"read_local_file", Json{{"path", 1.5}},
       "invalid args `path` for command `read_local_file`: invalid type: floating point `1.5`, "
       "expected a string"},
      {"delete_files_async", Json{{"paths", "a.ts"}},
       "invalid args `paths` for command `delete_files_async`: invalid type: string \"a.ts\", "
       "expected a sequence"},
      {"download_file_from_url", Json{{"relativePath", "frags"}, {"url", "http://127.0.0.1/"}},
       "invalid args `filename` for command `download_file_from_url`: command "
       "download_file_from_url missing required key filename"},
  };
  // Each case goes through call(), so each must get exactly one failing reply.
  for (const auto& [command, payload, text] : cases) {
    auto reply = call(command, payload);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(reply.value, text);
  }
  // No cache or download folder exists afterwards, so the arguments were rejected before any
  // command body ran.
  EXPECT_FALSE(fs::exists(data / "cache"));  // no body ran
  EXPECT_FALSE(fs::exists(data / "frags"));
}

TEST_F(Dispatch, ListWithANonTextDeletesNothing) {
  write_file(files / "a.ts", "a");
  // One valid path and one integer: the whole list is rejected, so even the valid file is kept.
  auto reply = call("delete_files_async", Json{{"paths", {(files / "a.ts").string(), 7}}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value,
            "invalid args `paths` for command `delete_files_async`: invalid type: integer `7`, "
            "expected a string");
  EXPECT_TRUE(fs::exists(files / "a.ts"));
}

TEST_F(Dispatch, SynchronousCommandsAnswerOnTheCallingThreadBeforeReturning) {
  fs::create_directories(data / "cache");
  write_file(data / "cache" / "a.json", "[1]");
  // An empty object lacks the presence keys, so this call fails its argument check. Its reply
  // still comes synchronously, and it is entries[0].
  ASSERT_TRUE(dispatch_command(invocation("update_rich_presence", Json::object())));
  ASSERT_TRUE(dispatch_command(invocation("read_json", Json{{"filename", "a.json"}})));
  // Extra keys are ignored; get_appdata_dir reads none of them.
  ASSERT_TRUE(
      dispatch_command(invocation("get_appdata_dir", Json{{"unused", 1}, {"filename", 2}})));
  ASSERT_TRUE(dispatch_command(invocation("read_json", Json{{"filename", "none.json"}})));
  auto entries = log.entries();
  ASSERT_EQ(entries.size(), 4u);
  for (const auto& entry : entries) EXPECT_EQ(entry.thread, std::this_thread::get_id());
  EXPECT_FALSE(entries[0].reply.ok);
  EXPECT_EQ(entries[1].reply.value, "[1]");
  // The reply is the data folder under the temporary XDG_DATA_HOME.
  EXPECT_EQ(entries[2].reply.value, data.string());
  EXPECT_FALSE(entries[3].reply.ok);
  EXPECT_EQ(entries[3].reply.value, "Файл не найден");
}

// A write's flush waits on the disk, so it runs on the writer, not on the calling (main) thread:
// with the writer held, the dispatcher has returned and other calls are answered, while the write
// and a read of the same file stay unanswered. Released, the writes land in call order and the
// read sees the last of them.
TEST_F(Dispatch, WritesAnswerFromTheWriterInCallOrderAfterTheirFlush) {
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  // This task blocks the writer's queue until release is set, so everything posted behind it
  // waits.
  app->writer().post("held", [held] { held.wait(); });
  auto write = [&](const char* text) {
    return dispatch_command(invocation("write_json", Json{{"filename", "a.json"}, {"data", text}}));
  };
  ASSERT_TRUE(write("[1]"));
  ASSERT_TRUE(write("[2]"));
  // The "./" form still names a.json, so this read waits behind the two writes, while the read of
  // b.json is answered at once.
  ASSERT_TRUE(dispatch_command(invocation("read_json", Json{{"filename", "./a.json"}})));
  ASSERT_TRUE(dispatch_command(invocation("read_json", Json{{"filename", "b.json"}})));
  // A numeric filename fails the argument check, so it is answered at once as call 4.
  ASSERT_TRUE(dispatch_command(invocation("write_json", Json{{"filename", 5}})));
  auto early = log.entries();
  // Only calls 3 and 4 have replies; writes 0 and 1 and read 2 are still queued.
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[0].call, 3u);
  EXPECT_EQ(early[0].reply.value, "Файл не найден");
  EXPECT_EQ(early[1].call, 4u);
  EXPECT_FALSE(early[1].reply.ok);
  // Nothing has reached the disk while the writer is held.
  EXPECT_FALSE(fs::exists(data / "cache" / "a.json"));

  release.set_value();
  ASSERT_TRUE(log.wait_for(5));
  auto entries = log.entries();
  std::vector<std::size_t> order;
  // Entries from index 2 onward are the held calls, and each was answered off the test's thread.
  for (std::size_t i = 2; i < entries.size(); ++i) {
    order.push_back(entries[i].call);
    EXPECT_NE(entries[i].thread, std::this_thread::get_id());
  }
  // The two writes, then the read that follows them.
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(entries[2].reply.value, nullptr);
  EXPECT_EQ(entries[3].reply.value, nullptr);
  EXPECT_EQ(entries[4].reply.value, "[2]");
  EXPECT_EQ(read_file(data / "cache" / "a.json"), "[2]");
}

// A write that fails reaches the page as an error with the system's text, never as success, and
// what was stored before stays.
TEST_F(Dispatch, AFailedWriteJsonAnswersAnError) {
  // A folder named taken.json fails the write with EISDIR. kept.json/inner.json uses a file as a
  // folder and fails with ENOTDIR.
  fs::create_directories(data / "cache" / "taken.json");
  write_file(data / "cache" / "kept.json", "[\"old\"]");
  struct Case {
    const char* filename;
    std::function<void()> arrange, undo;
    const char* text;
  };
  std::vector<Case> cases = {
      {"taken.json", [] {}, [] {}, "Is a directory (os error 21)"},
      {"kept.json/inner.json", [] {}, [] {}, "Not a directory (os error 20)"},
  };
  if (!testing::running_as_root()) {  // permission bits do not stop root
    // A read-only cache folder makes replacing kept.json fail with EACCES.
    cases.push_back({"kept.json", [&] { fs::permissions(data / "cache", fs::perms(0555)); },
                     [&] { fs::permissions(data / "cache", fs::perms(0755)); },
                     "Permission denied (os error 13)"});
  }
  for (const auto& c : cases) {
    c.arrange();
    auto reply = call("write_json", Json{{"filename", c.filename}, {"data", "[\"new\"]"}});
    // Permissions are restored before checking, so a failed expectation does not leave a folder
    // that TearDown cannot clear.
    c.undo();
    EXPECT_FALSE(reply.ok) << c.filename;
    EXPECT_EQ(reply.value, c.text) << c.filename;
  }
  EXPECT_EQ(read_file(data / "cache" / "kept.json"), "[\"old\"]");
  EXPECT_TRUE(fs::is_directory(data / "cache" / "taken.json"));
}

TEST_F(Dispatch, PresenceWithoutAConnectionIsRefused) {
  auto reply = call("update_rich_presence",
                    Json{{"details", ""}, {"stateText", ""}, {"largeImage", "logo"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Discord RPC client is not initialized");
}

TEST_F(Dispatch, LocalFileBytesTravelAsBytes) {
  // The explicit length 3 keeps the leading NUL that a plain C-string constructor would stop at.
  write_file(files / "seg.ts", std::string("\x00\x7F\xFF", 3));
  auto reply = call("read_local_file", Json{{"path", (files / "seg.ts").string()}});
  ASSERT_TRUE(reply.ok) << text_of(reply);
  EXPECT_TRUE(reply.binary);
  EXPECT_EQ(reply.bytes, (std::vector<std::uint8_t>{0, 127, 255}));

  auto missing = call("read_local_file", Json{{"path", (files / "none.ts").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "No such file or directory (os error 2)");
}

TEST_F(Dispatch, AsynchronousCommandsAnswerFromAWorker) {
  write_file(files / "a.ts", "a");
  ASSERT_TRUE(dispatch_command(
      invocation("delete_files_async", Json{{"paths", {(files / "a.ts").string()}}})));
  ASSERT_TRUE(log.wait_for(1));
  auto entry = log.entries().at(0);
  // delete_files_async answers from another thread, with a null value on success.
  EXPECT_NE(entry.thread, std::this_thread::get_id());
  EXPECT_TRUE(entry.reply.ok);
  EXPECT_EQ(entry.reply.value, nullptr);
  EXPECT_FALSE(fs::exists(files / "a.ts"));
}

// Two reads that wait on the disk side do not hold up a read_json issued after them.
TEST_F(Dispatch, SlowReadsDoNotHoldUpLaterSynchronousCalls) {
  const auto first = files / "first.fifo", second = files / "second.fifo";
  // Opening a FIFO for reading blocks until a writer opens it, so both reads hang on the disk
  // side.
  ASSERT_EQ(::mkfifo(first.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
  ASSERT_TRUE(dispatch_command(invocation("read_local_file", Json{{"path", first.string()}})));
  ASSERT_TRUE(dispatch_command(invocation("read_local_file", Json{{"path", second.string()}})));
  ASSERT_TRUE(dispatch_command(invocation("read_json", Json{{"filename", "none.json"}})));
  // Only the read_json, call 2, has been answered while both FIFO reads wait.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.entries()[0].call, 2u);
  // Writing to each FIFO releases its blocked reader.
  std::ofstream(first) << "one";
  std::ofstream(second) << "two";
  ASSERT_TRUE(log.wait_for(3));
  std::map<std::size_t, std::vector<std::uint8_t>> bytes;
  // Keyed by call index, because the two reads may finish in either order.
  for (const auto& entry : log.entries()) bytes[entry.call] = entry.reply.bytes;
  EXPECT_EQ(bytes[0], (std::vector<std::uint8_t>{'o', 'n', 'e'}));
  EXPECT_EQ(bytes[1], (std::vector<std::uint8_t>{'t', 'w', 'o'}));
}

TEST_F(Dispatch, DownloadRepliesTheSizeAsANumber) {
  testing::LoopbackServer http;
  // 1,572,864 bytes is 1.5 × 1,048,576, and the reply below is 1.5.
  http.route("/seg", [](testing::Responder& r) { r.respond(200, std::string(1'572'864, 'x')); });
  http.start();
  auto reply =
      call("download_file_from_url",
           Json{{"relativePath", "frags"}, {"filename", "x.ts"}, {"url", http.url("/seg")}});
  ASSERT_TRUE(reply.ok) << text_of(reply);
  EXPECT_EQ(reply.value, 1.5);
  EXPECT_EQ(fs::file_size(data / "frags" / "x.ts"), 1'572'864u);

  auto refused = call("download_file_from_url",
                      Json{{"relativePath", "frags"}, {"filename", "y.ts"}, {"url", "y.ts"}});
  EXPECT_FALSE(refused.ok);
  // "y.ts" is not an absolute URL, so the request fails before anything is sent; the HTTP client's
  // text follows the fixed prefix.
  EXPECT_EQ(refused.value, "Ошибка запроса: builder error: relative URL without a base");
}

TEST_F(Dispatch, ManyCallsAtOnceAreEachAnsweredOnce) {
  write_file(files / "f.ts", "f");
  const std::size_t count = 300;
  for (std::size_t i = 0; i < count; ++i) {
    // i % 4 mixes worker reads, worker deletes, synchronous read_json calls, and a bytes payload
    // that fails read_local_file's argument check: 75 of each.
    switch (i % 4) {
      case 0:
        dispatch_command(invocation("read_local_file", Json{{"path", (files / "f.ts").string()}}));
        break;
      case 1:
        dispatch_command(invocation("delete_files_async", Json{{"paths", Json::array()}}));
        break;
      case 2:
        dispatch_command(invocation("read_json", Json{{"filename", "x.json"}}));
        break;
      default:
        dispatch_command(invocation("read_local_file", std::vector<std::uint8_t>{}));
    }
  }
  ASSERT_TRUE(log.wait_for(count));
  std::this_thread::sleep_for(50ms);  // room for a stray second reply to show up
  std::vector<int> answers(count);
  // at() throws if a reply carries an index outside 0..count-1, and any count other than 1 fails
  // below.
  for (const auto& entry : log.entries()) ++answers.at(entry.call);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(answers[i], 1) << "call " << i;
}

TEST_F(Dispatch, TaskThatThrowsIsAnsweredWithAnError) {
  // The task body throws, and the exception's message becomes the error text of the reply.
  shell::spawn_command_task(
      invocation("read_local_file", Json::object()), "read_local_file",
      [](shell::CommandInvocation&) -> CommandReply { throw std::runtime_error("disk on fire"); });
  ASSERT_TRUE(log.wait_for(1));
  auto reply = log.entries()[0].reply;
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "task read_local_file panicked with message \"disk on fire\"");
}

TEST_F(Dispatch, TaskThatCannotRunIsAnsweredAsCancelled) {
  auto call = invocation("read_local_file", Json{{"path", "x"}});
  // With no host the task cannot run, and the call is still answered, as cancelled, rather than
  // left without a reply.
  call.webview.host = nullptr;
  shell::spawn_command_task(std::move(call), "read_local_file",
                            [](shell::CommandInvocation&) { return CommandReply::success(1); });
  ASSERT_TRUE(log.wait_for(1));
  EXPECT_EQ(log.entries()[0].reply.value, "task read_local_file was cancelled");
}

TEST(IpcArguments, ResultsBecomeReplies) {
  // encode_command_result turns each result into a reply: a value stays a value, a failure becomes
  // ok = false with its text, void becomes null, and a byte vector becomes a binary reply.
  auto text = shell::encode_command_result(shell::ErrorOr<std::string>("t"));
  EXPECT_TRUE(text.ok);
  EXPECT_EQ(text.value, "t");
  auto error = shell::encode_command_result(shell::ErrorOr<double>(shell::fail("bad")));
  EXPECT_FALSE(error.ok);
  EXPECT_EQ(error.value, "bad");
  auto empty = shell::encode_command_result(shell::ErrorOr<void>());
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.value.is_null());
  auto bytes = shell::encode_command_result(
      shell::ErrorOr<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9}));
  EXPECT_TRUE(bytes.binary);
  EXPECT_EQ(bytes.bytes, std::vector<std::uint8_t>{9});
}

}  // namespace
}  // namespace velmora
