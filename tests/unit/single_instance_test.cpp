/*
 * Tests how one start of the program hands its working folder and arguments to a start that is
 * already running. The first tests cover the byte encoding alone: every argument survives the
 * round trip, cut-off input waits, input that can never be valid is refused and bad UTF-8 is
 * replaced. Each Instance builds a windowless test app whose single-instance plugin records every
 * handover it receives and the thread that received it. initialize_beside runs a second start's
 * plugin setup on a worker while this thread turns the GLib main loop, because the first instance
 * answers handovers through that loop. Further tests cover a stale socket file, silent or garbage
 * senders, and a lock held by something that never listens.
 */
#include "shell/plugins/single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "shell/launch/single_instance_handover.hpp"
#include "shell/platform/instance_lock.hpp"
#include "unit/deep_link_app.hpp"
#include "unit/presence_fake_discord.hpp"

namespace velmora {
namespace {

using shell::HandoverMessage;
using shell::HandoverStatus;
using testing::TempDir;

TEST(Handover, EveryArgumentArrivesIntact) {
  // The folder and arguments hold '|', an empty string, a trailing '|' and a newline, so an
  // encoding that relied on a separator or dropped empty fields would fail the comparison below.
  HandoverMessage sent{"/home/user/some|where",
                       {"/opt/velmora/velmora", "velm://auth?a=1|2", "", "x|y|", "line\nbreak"}};
  auto bytes = shell::encode_handover(sent);
  auto decoded = shell::decode_handover(bytes);
  ASSERT_EQ(decoded.status, HandoverStatus::Complete);
  EXPECT_EQ(decoded.message.working_directory, sent.working_directory);
  EXPECT_EQ(decoded.message.arguments, sent.arguments);
}

TEST(Handover, PartialMessagesWaitAndExcessIsRefused) {
  auto bytes = shell::encode_handover({"/w", {"/p", "velm://x"}});
  // Every strict prefix, from zero bytes up to one short of the end, must read as Incomplete so a
  // receiver keeps reading rather than giving up early.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_EQ(shell::decode_handover(std::span(bytes.data(), cut)).status,
              HandoverStatus::Incomplete)
        << cut;
  }
  // One byte beyond a complete message makes the whole input Invalid; the extra byte is not left
  // over for a following message.
  bytes.push_back(0);
  EXPECT_EQ(shell::decode_handover(bytes).status, HandoverStatus::Invalid);
}

TEST(Handover, ImpossibleSizesAreRefusedAtOnce) {
  // Each input is only four or eight bytes long, yet must be Invalid rather than Incomplete, so
  // the decoder has to judge counts and sizes before the data they announce arrives.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {0, 0, 0, 0},                          // no working folder
      {0xff, 0xff, 0xff, 0xff},              // more fields than could ever fit
      {1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f},  // a field past the size limit
  };
  for (const auto& bytes : cases) {
    EXPECT_EQ(shell::decode_handover(bytes).status, HandoverStatus::Invalid);
  }
}

TEST(Handover, IllFormedUtf8BecomesReplacementCharacters) {
  // A lone 0xff and a lead byte 0xc3 with nothing after it are not valid UTF-8; each must come out
  // as one U+FFFD instead of failing the decode or being dropped.
  auto decoded = shell::decode_handover(shell::encode_handover({"/w\xff", {"/p", "a\xc3"}}));
  ASSERT_EQ(decoded.status, HandoverStatus::Complete);
  EXPECT_EQ(decoded.message.working_directory, "/w\uFFFD");
  EXPECT_EQ(decoded.message.arguments[1], "a\uFFFD");
}

// One handover as the plugin callback delivered it; the thread id lets tests check that delivery
// happened on the main thread.
struct Received {
  std::vector<std::string> arguments;
  std::filesystem::path working_directory;
  std::thread::id thread;
};

// One start of the program: its plugins on a windowless application.
struct Instance {
  // Filled by the plugin callback, which captures this, so an Instance has to stay where it was
  // built for as long as its app lives.
  std::vector<Received> received;
  std::unique_ptr<shell::App> app;

  Instance(const std::filesystem::path& runtime_dir, std::vector<std::string> arguments) {
    testing::AppOptions options;
    options.arguments = std::move(arguments);
    options.more_plugins.push_back(shell::make_single_instance_plugin(
        [this](shell::PluginHost&, std::vector<std::string> arguments,
               std::filesystem::path folder) {
          received.push_back({std::move(arguments), std::move(folder), std::this_thread::get_id()});
        },
        {.runtime_dir = runtime_dir}));
    app = testing::make_test_app(std::move(options));
  }
};

// Initialises `instance` on another thread while this (main) thread runs the main loop, as a
// second process would run beside the first.
shell::ErrorOr<shell::InitOutcome> initialize_beside(Instance& instance) {
  // std::launch::async forces a separate thread, which stands in for the second process while this
  // thread keeps the first instance's main loop turning.
  auto done = std::async(std::launch::async, [&] { return instance.app->initialize_plugins(); });
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls the worker every millisecond and drains every ready main-loop source in between, so the
  // first instance can accept and answer while the worker waits; after 20 seconds the polling
  // stops, but done.get() below still waits for the worker.
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < give_up) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  auto outcome = done.get();
  // A last drain runs anything the first instance queued while the worker was finishing, such as
  // the arguments callback, before the test reads received.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return outcome;
}

// The socket file the first instance is expected to listen on, inside the runtime folder that
// every Instance in a test shares.
std::filesystem::path socket_path(const TempDir& dir) {
  return dir.path() / "net.velmora.papp.sock";
}

// The first start has nobody to hand to and keeps running; the second must hand over and end with
// exit code 0 without getting an error.
TEST(SingleInstance, ASecondStartHandsOverIntactAndEndsWithZero) {
  TempDir dir;
  Instance first(dir.path(), {"/opt/velmora/velmora"});
  auto started = first.app->initialize_plugins();
  ASSERT_TRUE(started) << started.error();
  EXPECT_FALSE(started.value().exit_process);

  std::vector<std::string> arguments = {"/opt/velmora/velmora", "velm://auth?a=1|2", "b|c"};
  Instance second(dir.path(), arguments);
  auto outcome = initialize_beside(second);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome.value().exit_process);
  EXPECT_EQ(outcome.value().exit_code, 0);

  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].arguments, arguments);
  EXPECT_EQ(first.received[0].working_directory, "/home/user");
  // The second start ran on a worker, yet the callback must have run on this thread, where the
  // main loop turns.
  EXPECT_EQ(first.received[0].thread, std::this_thread::get_id());  // the main thread
  EXPECT_TRUE(second.received.empty());
}

TEST(SingleInstance, EverySecondStartLeavesTheFirstListening) {
  TempDir dir;
  Instance first(dir.path(), {"/opt/velmora/velmora"});
  ASSERT_TRUE(first.app->initialize_plugins());
  for (const char* link : {"velm://anime?id=1", "velm://anime?id=2", "velm://anime?id=3"}) {
    Instance again(dir.path(), {"/opt/velmora/velmora", link});
    auto outcome = initialize_beside(again);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome.value().exit_process);
    // The socket file must still exist after each handover, or the next start could not reach the
    // first one.
    EXPECT_TRUE(std::filesystem::exists(socket_path(dir)));
  }
  ASSERT_EQ(first.received.size(), 3u);
  EXPECT_EQ(first.received[2].arguments[1], "velm://anime?id=3");
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
  TempDir dir;
  {  // bound and then abandoned, as a killed instance leaves it
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket_path(dir).string();
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  Instance first(dir.path(), {"/opt/velmora/velmora"});
  auto started = first.app->initialize_plugins();
  ASSERT_TRUE(started) << started.error();
  // The first start must treat the dead socket as stale and become the listening instance instead
  // of trying to hand over.
  EXPECT_FALSE(started.value().exit_process);
  Instance second(dir.path(), {"/opt/velmora/velmora", "velm://x"});
  auto outcome = initialize_beside(second);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(first.received.size(), 1u);
}

TEST(SingleInstance, WhenTheFirstEndsTheNextStartRunsItself) {
  TempDir dir;
  {
    // Destroying first at the end of this scope must release whatever made later starts hand over,
    // so next runs itself.
    Instance first(dir.path(), {"/opt/velmora/velmora"});
    ASSERT_TRUE(first.app->initialize_plugins());
  }
  Instance next(dir.path(), {"/opt/velmora/velmora"});
  auto started = next.app->initialize_plugins();
  ASSERT_TRUE(started) << started.error();
  EXPECT_FALSE(started.value().exit_process);
}

TEST(SingleInstance, ASenderThatSaysNothingOrNonsenseHoldsNothingUp) {
  TempDir dir;
  Instance first(dir.path(), {"/opt/velmora/velmora"});
  ASSERT_TRUE(first.app->initialize_plugins());
  auto connect_raw = [&] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket_path(dir).string();
    std::copy(path.begin(), path.end(), address.sun_path);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  };
  // One connection never sends anything and the other sends a header it cannot fulfil; neither may
  // block the listener, so the second start's handover below must still be received.
  int silent = connect_raw();
  int nonsense = connect_raw();
  // Starts with the same four 0xff bytes that the decoder test above refuses at once.
  const char junk[] = "\xff\xff\xff\xff garbage";
  // MSG_NOSIGNAL makes a peer that has already closed produce an error return instead of raising
  // SIGPIPE in the test.
  ASSERT_GT(::send(nonsense, junk, sizeof junk, MSG_NOSIGNAL), 0);

  Instance second(dir.path(), {"/opt/velmora/velmora", "velm://anime?id=5"});
  auto outcome = initialize_beside(second);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].arguments[1], "velm://anime?id=5");
  ::close(silent);
  ::close(nonsense);
}

TEST(SingleInstance, ALockHolderThatNeverListensIsAnErrorNotASilentLoss) {
  TempDir dir;
  // Taking the lock directly makes the second start see a running instance, although no socket
  // will ever answer it.
  auto held = shell::platform::InstanceLock::try_acquire(dir.path() / "net.velmora.papp.lock");
  // Both the call and the lock it returns must succeed, so the lock stays held for the rest of the
  // test.
  ASSERT_TRUE(held && held.value());
  Instance second(dir.path(), {"/opt/velmora/velmora", "velm://anime?id=5"});
  auto outcome = second.app->initialize_plugins();
  // Initialisation must fail with an error that explains what happened, rather than exiting
  // quietly and losing the link it was given.
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("another instance is running but did not take the arguments"),
            std::string::npos)
      << outcome.error();
}

}  // namespace
}  // namespace velmora
