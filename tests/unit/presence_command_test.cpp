/*
 * Checks update_rich_presence against a DiscordRPC state in four situations: with no connection,
 * connected to a FakeDiscord that answered the handshake, with the fake stopped, and with the
 * state poisoned. Connected tests read back what the fake recorded, skip the handshake frame, and
 * compare the activity frames as exact text or field by field. The error cases show that poison is
 * reported before a missing connection, and that neither error drops the connection or sends
 * anything.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "shell/base/json.hpp"
#include "shell/platform/peer_user.hpp"
#include "src/lib/commands/rich_presence.hpp"
#include "unit/presence_fake_discord.hpp"

namespace velmora {
namespace {

using testing::FakeDiscord;
using testing::TempDir;

// A DiscordRPC connected to a fake Discord client, as the start-up leaves it.
struct ConnectedState {
  TempDir dir;
  FakeDiscord discord{dir.path() / "discord-ipc-0", FakeDiscord::Answer::Ready};
  // Declared after discord, so it is destroyed first and the connection closes while the fake
  // still listens.
  DiscordRPC state;

  ConnectedState() {
    auto connection = presence_connection_new("1300000000000000001").release_value();
    auto connected = presence_connect(connection, {(dir.path() / "discord-ipc-0").string()},
                                      kPresenceAnswerLimit, shell::platform::current_user());
    EXPECT_TRUE(connected);
    // Moved in only after presence_connect has used the bare connection, giving the state a
    // connection that has already done its handshake.
    state.connection = std::move(connection);
  }

  // The activity frames after the handshake.
  std::vector<testing::RecordedFrame> activity_frames(std::size_t count) {
    // One more than asked, because the handshake is the first frame; with count 0 this waits only
    // for the handshake and returns whatever came after it.
    auto frames = discord.frames(count + 1);
    frames.erase(frames.begin());
    return frames;
  }
};

TEST(UpdateRichPresence, WithoutAConnectionAnswersNotInitialized) {
  DiscordRPC state;
  auto result = update_rich_presence(state, "Смотрит", "Серия 1", "poster");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Discord RPC client is not initialized");
}

TEST(UpdateRichPresence, SendsOneActivityFrameWithKeysAscending) {
  ConnectedState s;
  ASSERT_TRUE(update_rich_presence(s.state, "Смотрит «Тетрадь»", "Серия 3", "poster_12"));
  auto frames = s.activity_frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, 1u);
  auto payload = shell::Json::parse(frames[0].payload);
  // The nonce is random, so it is read back and spliced into the expected text.
  std::string nonce = payload["nonce"];
  // Exact text, so key order counts: each object's keys ascend (args, cmd, nonce; activity, pid;
  // assets, details, state), and pid is this process's id.
  EXPECT_EQ(frames[0].payload,
            R"({"args":{"activity":{"assets":{"large_image":"poster_12","large_text":"В Velmora"},)"
            R"("details":"Смотрит «Тетрадь»","state":"Серия 3"},"pid":)" +
                std::to_string(::getpid()) + R"(},"cmd":"SET_ACTIVITY","nonce":")" + nonce +
                R"("})");
}

TEST(UpdateRichPresence, TwoCallsGiveTwoFramesWithOnePidAndTwoNonces) {
  ConnectedState s;
  ASSERT_TRUE(update_rich_presence(s.state, "a", "b", "c"));
  ASSERT_TRUE(update_rich_presence(s.state, "a", "b", "c"));
  auto frames = s.activity_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  auto first = shell::Json::parse(frames[0].payload);
  auto second = shell::Json::parse(frames[1].payload);
  EXPECT_EQ(first["args"]["pid"], second["args"]["pid"]);
  EXPECT_NE(first["nonce"], second["nonce"]);
}

TEST(UpdateRichPresence, TextsGoOutUnchangedEvenWhenEmpty) {
  ConnectedState s;
  ASSERT_TRUE(update_rich_presence(s.state, "", "", ""));
  ASSERT_TRUE(update_rich_presence(s.state, "  two  spaces ", "\"quoted\"\t\\", "ключ"));
  auto frames = s.activity_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  auto empty = shell::Json::parse(frames[0].payload)["args"]["activity"];
  EXPECT_EQ(empty["details"], "");
  EXPECT_EQ(empty["state"], "");
  EXPECT_EQ(empty["assets"]["large_image"], "");
  auto kept = shell::Json::parse(frames[1].payload)["args"]["activity"];
  EXPECT_EQ(kept["details"], "  two  spaces ");
  EXPECT_EQ(kept["state"], "\"quoted\"\t\\");
  EXPECT_EQ(kept["assets"]["large_image"], "ключ");
  EXPECT_EQ(kept.size(), 3u);  // nothing but assets, details and state
}

TEST(UpdateRichPresence, HoverTextIsNineCharacters) {
  std::string text = kPresenceHoverText;
  std::size_t characters = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx); for example, a two-byte
  // letter such as "В" counts once.
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  EXPECT_EQ(characters, 9u);
}

TEST(UpdateRichPresence, AClosedDiscordAnswersTheOsErrorEveryTime) {
  ConnectedState s;
  s.discord.stop();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto result = update_rich_presence(s.state, "a", "b", "c");
    ASSERT_FALSE(result);
    // The fake has closed its end, so the write fails with the broken-pipe OS error, given as text
    // with its number, on both tries.
    EXPECT_EQ(result.error(), "Broken pipe (os error 32)");
  }
  EXPECT_TRUE(s.state.connection.has_value());  // kept: no reconnect, no drop
}

TEST(UpdateRichPresence, AFailureInsideTheLockPoisonsItForGood) {
  ConnectedState s;
  // A guard left by an exception must mark the state poisoned, as the later calls show.
  EXPECT_THROW(
      {
        DiscordRPCGuard guard(s.state);
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto result = update_rich_presence(s.state, "a", "b", "c");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "poisoned lock: another task failed inside");
  }
  EXPECT_EQ(s.activity_frames(0).size(), 0u);  // nothing was sent
}

TEST(UpdateRichPresence, PoisonWinsOverAMissingConnection) {
  DiscordRPC state;
  // Poisoned with no connection: the poison check comes first.
  state.poisoned = true;
  EXPECT_EQ(update_rich_presence(state, "a", "b", "c").error(),
            "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace velmora
