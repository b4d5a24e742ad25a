#include "src/lib/presence/presence_connection.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "src/lib/presence/ipc_endpoint.hpp"
#include "src/lib/presence/presence_activity.hpp"
#include "src/lib/presence/presence_frame.hpp"
#include "unit/presence_fake_discord.hpp"

namespace velmora {
namespace {

using testing::FakeDiscord;
using testing::TempDir;

constexpr const char* kApplicationId = "1300000000000000001";
constexpr std::chrono::milliseconds kShortLimit{300};

PresenceConnection new_connection() {
  auto connection = presence_connection_new(kApplicationId);
  EXPECT_TRUE(connection);
  return connection.release_value();
}

std::string endpoint(const TempDir& dir, int n) {
  return (dir.path() / ("discord-ipc-" + std::to_string(n))).string();
}

std::vector<std::string> endpoints(const TempDir& dir) {
  std::vector<std::string> names;
  for (int n = 0; n < 10; ++n) names.push_back(endpoint(dir, n));
  return names;
}

TEST(PresenceFrame, HeaderIsOpcodeThenLengthLittleEndian) {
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
  ASSERT_TRUE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit));
  EXPECT_TRUE(connection.connected());
  auto frames = discord.frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].payload, R"({"client_id":"1300000000000000001","v":1})");
}

TEST(PresenceConnection, TakesTheFirstEndpointThatAccepts) {
  TempDir dir;
  FakeDiscord second(endpoint(dir, 1), FakeDiscord::Answer::Ready);
  FakeDiscord third(endpoint(dir, 2), FakeDiscord::Answer::Ready);
  auto connection = new_connection();
  ASSERT_TRUE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit));
  EXPECT_EQ(second.frames(1).size(), 1u);
  EXPECT_FALSE(third.accepted());
}

TEST(PresenceConnection, NoDiscordMeansNoConnection) {
  TempDir dir;
  auto connection = new_connection();
  auto connected = presence_connect(connection, endpoints(dir), kPresenceAnswerLimit);
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), "Couldn't connect to the Discord IPC socket");
  EXPECT_FALSE(connection.connected());
}

TEST(PresenceConnection, AnAnswerThatIsNotJsonOrNotUtf8FailsTheConnect) {
  for (auto answer : {FakeDiscord::Answer::NotJson, FakeDiscord::Answer::BadUtf8}) {
    TempDir dir;
    FakeDiscord discord(endpoint(dir, 0), answer);
    auto connection = new_connection();
    EXPECT_FALSE(presence_connect(connection, endpoints(dir), kPresenceAnswerLimit));
    EXPECT_FALSE(connection.connected());
  }
}

TEST(PresenceConnection, ASilentDiscordFailsTheConnectAfterTheAnswerLimit) {
  TempDir dir;
  FakeDiscord discord(endpoint(dir, 0), FakeDiscord::Answer::Silent);
  auto connection = new_connection();
  auto connected = presence_connect(connection, endpoints(dir), kShortLimit);
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), "Connection timed out (os error 110)");
  EXPECT_EQ(discord.frames(1).size(), 1u);  // the handshake did go out
  EXPECT_FALSE(connection.connected());
}

TEST(PresenceConnection, ApplicationIdMustBeDecimalDigits) {
  EXPECT_TRUE(presence_connection_new("1300000000000000001"));
  for (const char* bad : {"", "13000000000000000x1", " 1300000000000000001"}) {
    EXPECT_FALSE(presence_connection_new(bad)) << bad;
  }
}

TEST(PresenceConnection, SendingWithoutAConnectionFails) {
  auto connection = new_connection();
  EXPECT_FALSE(presence_set_activity(connection, PresenceActivity{}));
}

TEST(PresenceEndpoints, SocketsAreTriedByNumberThenFolder) {
  auto paths = discord_socket_paths([](const char* name) -> const char* {
    std::string variable = name;
    if (variable == "XDG_RUNTIME_DIR") return "/run/user/1000/";
    if (variable == "TMPDIR") return "/tmp";  // the same as the last resort: tried once
    if (variable == "TMP") return "";
    return nullptr;
  });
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
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto nonce = random_uuid_v4();
    EXPECT_TRUE(std::regex_match(nonce, form)) << nonce;
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace velmora
