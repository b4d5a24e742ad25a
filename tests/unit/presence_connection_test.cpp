/*
 * Tests the presence connection from the byte level up: the 8-byte frame header, the handshake
 * sent first on connect, the choice among candidate sockets, and how connect fails when nothing
 * listens, when the answer is bad or missing, or when the socket belongs to another user. Each
 * connect test puts FakeDiscord listeners at chosen discord-ipc-N names in a TempDir and passes
 * all ten names, so only the listening ones can accept. Later tests cover sending under a flood of
 * answers, application-id checks, the order of Unix socket paths and Windows pipe names, and the
 * form of the random nonce.
 */
#include "src/lib/presence/presence_connection.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>
#include <set>

#include "shell/platform/peer_user.hpp"
#include "src/lib/presence/ipc_endpoint.hpp"
#include "src/lib/presence/presence_activity.hpp"
#include "src/lib/presence/presence_frame.hpp"
#include "unit/presence_fake_discord.hpp"

namespace velmora {
namespace {

using testing::FakeDiscord;
using testing::TempDir;

constexpr const char* kApplicationId = "1300000000000000001";
// Used where connect may wait on a listener that never answers properly, keeping each such try to
// 300 ms.
constexpr std::chrono::milliseconds kShortLimit{300};

PresenceConnection new_connection() {
  auto connection = presence_connection_new(kApplicationId);
  EXPECT_TRUE(connection);
  return connection.release_value();
}

std::string endpoint(const TempDir& dir, int n) {
  return (dir.path() / ("discord-ipc-" + std::to_string(n))).string();
}

std::uint32_t own_user() { return shell::platform::current_user(); }

std::vector<std::string> endpoints(const TempDir& dir) {
  std::vector<std::string> names;
  // All ten names are passed in order; only those where a listener was set up exist, so connects
  // to the others fail.
  for (int n = 0; n < 10; ++n) names.push_back(endpoint(dir, n));
  return names;
}

TEST(PresenceFrame, HeaderIsOpcodeThenLengthLittleEndian) {
  // 0x0102 is 258 bytes, so the length field reads 02 01 00 00 little-endian, after opcode 1 as 01
  // 00 00 00.
  std::string payload(0x0102, 'x');
  auto frame = encode_presence_frame(kPresenceOpFrame, payload);
  ASSERT_EQ(frame.size(), 8u + payload.size());
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 8),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 0x02, 0x01, 0, 0}));
  auto header = decode_presence_header(std::span<const std::uint8_t, 8>(frame.data(), 8));
  EXPECT_EQ(header.opcode, 1u);
  EXPECT_EQ(header.length, 0x0102u);
}

TEST(PresenceConnection, HandshakeIsTheFirstFrameWithAscendingKeys) {
  TempDir dir;
  FakeDiscord discord(endpoint(dir, 0), FakeDiscord::Answer::Ready);
  auto connection = new_connection();
  ASSERT_TRUE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit, own_user()));
  EXPECT_TRUE(connection.connected());
  auto frames = discord.frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, 0u);
  // Opcode 0 and keys in ascending order, compared as exact text.
  EXPECT_EQ(frames[0].payload, R"({"client_id":"1300000000000000001","v":1})");
}

TEST(PresenceConnection, TakesTheFirstEndpointThatAccepts) {
  TempDir dir;
  // Nothing listens at number 0, so connect moves on to 1 and stops there; number 2 is never
  // accepted.
  FakeDiscord second(endpoint(dir, 1), FakeDiscord::Answer::Ready);
  FakeDiscord third(endpoint(dir, 2), FakeDiscord::Answer::Ready);
  auto connection = new_connection();
  ASSERT_TRUE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit, own_user()));
  EXPECT_EQ(second.frames(1).size(), 1u);
  EXPECT_FALSE(third.accepted());
}

TEST(PresenceConnection, NoDiscordMeansNoConnection) {
  TempDir dir;
  auto connection = new_connection();
  auto connected = presence_connect(connection, endpoints(dir), kPresenceAnswerLimit, own_user());
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), "Couldn't connect to the Discord IPC socket");
  EXPECT_FALSE(connection.connected());
}

TEST(PresenceConnection, AnAnswerThatIsNotJsonOrNotUtf8FailsTheConnect) {
  // Both bad answers must fail the connect and leave the connection unconnected.
  for (auto answer : {FakeDiscord::Answer::NotJson, FakeDiscord::Answer::BadUtf8}) {
    TempDir dir;
    FakeDiscord discord(endpoint(dir, 0), answer);
    auto connection = new_connection();
    EXPECT_FALSE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit, own_user()));
    EXPECT_FALSE(connection.connected());
  }
}

TEST(PresenceConnection, ASilentDiscordFailsTheConnectAfterTheAnswerLimit) {
  TempDir dir;
  FakeDiscord discord(endpoint(dir, 0), FakeDiscord::Answer::Silent);
  auto connection = new_connection();
  auto connected = presence_connect(connection, endpoints(dir), kShortLimit, own_user());
  ASSERT_FALSE(connected);
  // 110 is the Linux timeout errno; the error is the OS text followed by its number.
  EXPECT_EQ(connected.error(), "Connection timed out (os error 110)");
  EXPECT_EQ(discord.frames(1).size(), 1u);  // the handshake did go out
  EXPECT_FALSE(connection.connected());
}

// Another local user listening under a shared folder's Discord name, before ours in the order.
class ForeignListener {
 public:
  // Forks a child that takes the other user's id, binds and listens at the path, and reports
  // success as one byte on the ready pipe. The parent keeps only ready's read end and hold's write
  // end, so the child's read on hold sees end of file once the destructor closes that end.
  ForeignListener(const std::filesystem::path& socket_path, uid_t user) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(hold_) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold_[1]);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // Copies the path together with its terminating zero.
      std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size() + 1);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      // setuid comes first, so the socket file is created by, and belongs to, the other user.
      char ok = ::setuid(user) == 0 && fd >= 0 &&
                ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 4) == 0;
      [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
      char byte;
      n = ::read(hold_[0], &byte, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold_[0]);
    char ok = 0;
    // False if the child exited before writing, or if any of its steps failed.
    listening_ = ::read(ready[0], &ok, 1) == 1 && ok;
    ::close(ready[0]);
  }
  // Closing hold_[1] releases the child, which then exits; waitpid reaps it.
  ~ForeignListener() {
    ::close(hold_[1]);
    ::waitpid(pid_, nullptr, 0);
  }
  bool listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  int hold_[2] = {-1, -1};
  bool listening_ = false;
};

TEST(PresenceConnection, ASocketThatAnotherUserListensOnIsPassedOver) {
  // Switching to another user's id takes root, so the test is skipped otherwise.
  if (::getuid() != 0) GTEST_SKIP() << "listening as another user takes root";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // a shared folder, such as /tmp
  // The other user; the folder was opened to everyone so that this user can create its socket
  // there.
  constexpr uid_t kNobody = 65534;
  ForeignListener foreign(endpoint(dir, 0), kNobody);
  ASSERT_TRUE(foreign.listening());
  FakeDiscord discord(endpoint(dir, 1), FakeDiscord::Answer::Ready);
  auto connection = new_connection();
  // own_user() is the peer connect will accept, so the other user's socket at number 0 is passed
  // over and the FakeDiscord at number 1 gets the handshake.
  ASSERT_TRUE(presence_connect(connection, endpoints(dir), kShortLimit, own_user()));
  EXPECT_EQ(discord.frames(1).size(), 1u);

  // With no socket of our own, nothing is connected and the other's gets nothing.
  TempDir only;
  ::chmod(only.path().c_str(), 0777);
  ForeignListener alone(endpoint(only, 0), kNobody);
  ASSERT_TRUE(alone.listening());
  auto refused = new_connection();
  auto connected = presence_connect(refused, endpoints(only), kShortLimit, own_user());
  ASSERT_FALSE(connected);
  // The same error as when nothing listens at all.
  EXPECT_EQ(connected.error(), "Couldn't connect to the Discord IPC socket");
  EXPECT_FALSE(refused.connected());
}

// Runs the main loop, where Discord's answers are dropped, until `done` or a generous limit.
template <typename Done>
bool run_main_loop_until(Done done) {
  // The 30 s bound makes a stalled wait fail the test instead of hanging it.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Non-blocking iteration; when nothing was dispatched, a 1 ms sleep keeps the loop from
    // spinning.
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(PresenceConnection, ADiscordThatAnswersEveryFrameAtLengthNeverHoldsASend) {
  TempDir dir;
  // Declared first, so that it is ended after the connection has closed.
  FakeDiscord discord(endpoint(dir, 0), FakeDiscord::Answer::Flood);
  auto connection = new_connection();
  ASSERT_TRUE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit, own_user()));
  PresenceActivity activity;
  // 4096-byte details make every activity frame sizeable, and the FakeDiscord answers each one
  // with about 64 KiB.
  activity.details = std::string(4096, 'd');
  // Unread, the answers would soon fill the connection; the client would stop reading, and then
  // our frames would have no room.
  constexpr std::size_t kFrames = 100;
  for (std::size_t i = 0; i < kFrames; ++i) {
    auto sent = presence_set_activity(connection, activity);
    ASSERT_TRUE(sent) << "frame " << i << ": " << sent.error();
  }
  // kFrames activity frames plus the handshake; the main loop has to run for the answers to be
  // drained, so the fake keeps reading.
  EXPECT_TRUE(run_main_loop_until([&] { return discord.frames().size() == kFrames + 1; }))
      << discord.frames().size() << " frames arrived";
}

TEST(PresenceConnection, ApplicationIdMustBeDecimalDigits) {
  EXPECT_TRUE(presence_connection_new("1300000000000000001"));
  // Rejected: empty, a letter among the digits, and a leading space.
  for (const char* bad : {"", "13000000000000000x1", " 1300000000000000001"}) {
    EXPECT_FALSE(presence_connection_new(bad)) << bad;
  }
}

TEST(PresenceConnection, SendingWithoutAConnectionFails) {
  auto connection = new_connection();
  EXPECT_FALSE(presence_set_activity(connection, PresenceActivity{}));
}

TEST(PresenceEndpoints, SocketsAreTriedByNumberThenFolder) {
  // discord_socket_paths reads variables through this lookup, which gives nullptr for unset ones.
  auto paths = discord_socket_paths([](const char* name) -> const char* {
    std::string variable = name;
    if (variable == "XDG_RUNTIME_DIR") return "/run/user/1000/";
    if (variable == "TMPDIR") return "/tmp";  // the same as the last resort: tried once
    if (variable == "TMP") return "";
    return nullptr;
  });
  // For each number, each folder in turn, each in its plain, app/com.discordapp.Discord and
  // snap.discord forms; the trailing slash of XDG_RUNTIME_DIR is not doubled, and the empty TMP
  // adds nothing.
  std::vector<std::string> first(paths.begin(), paths.begin() + 7);
  EXPECT_EQ(first, (std::vector<std::string>{
                       "/run/user/1000/discord-ipc-0",
                       "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0",
                       "/run/user/1000/snap.discord/discord-ipc-0",
                       "/tmp/discord-ipc-0",
                       "/tmp/app/com.discordapp.Discord/discord-ipc-0",
                       "/tmp/snap.discord/discord-ipc-0",
                       "/run/user/1000/discord-ipc-1",
                   }));
  // 2 folders × 3 forms × 10 numbers = 60.
  EXPECT_EQ(paths.size(), 60u);
  EXPECT_EQ(paths.back(), "/tmp/snap.discord/discord-ipc-9");
}

TEST(PresenceEndpoints, WindowsPipesAreNumberedZeroToNine) {
  auto names = discord_pipe_names();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), R"(\\?\pipe\discord-ipc-0)");
  EXPECT_EQ(names.back(), R"(\\?\pipe\discord-ipc-9)");
}

TEST(PresenceNonce, IsAFreshVersionFourUuid) {
  // Lower-case hex, version nibble 4, variant 8, 9, a or b.
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto nonce = random_uuid_v4();
    EXPECT_TRUE(std::regex_match(nonce, form)) << nonce;
    seen.insert(nonce);
  }
  // All 64 draws differ.
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace velmora
