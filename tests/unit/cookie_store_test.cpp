/*
 * Tests the cookie-jar file functions and the CookieJar that stores through an OrderedWriter. A
 * saved file is readable only by its owner, loading drops expired, session and malformed entries,
 * a link planted at the temporary name is not followed, and a missing or damaged file reads as an
 * empty jar. A page jar that fails to parse never replaces the stored one. Each test works in a
 * folder named after the process id, and that folder is removed both before and after the test.
 */
#include "shell/page/cookie_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/base/ordered_writer.hpp"
#include "shell/gtk/cookie_jar.hpp"

namespace {

namespace fs = std::filesystem;

class CookieStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and removing the folder first clears
    // anything a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("cookies-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CookieStoreTest, SavedJarIsPrivateAndComesBackWithoutExpiredOrSessionCookies) {
  const std::int64_t now = 1'000'000;
  // With now = 1,000,000, "access" expires at 1,005,000 and is kept. "old" expired at 999,999 and
  // is dropped. "session" has a null expiry and is dropped on load. "bad" is not an object and is
  // dropped. Only "access" comes back.
  shell::Json jar = {{"access", {{"value", "a"}, {"expires", now + 5000}}},
                     {"old", {{"value", "b"}, {"expires", now - 1}}},
                     {"session", {{"value", "c"}, {"expires", nullptr}}},
                     {"bad", 5}};
  auto file = dir_ / "profile" / "cookies.json";
  ASSERT_TRUE(shell::save_cookie_jar(file, jar));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the permission bits are compared: owner read and write, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  auto loaded = shell::load_cookie_jar(file, now);
  EXPECT_EQ(loaded.dump(), R"({"access":{"expires":1005000,"value":"a"}})");
  // At now + 5000 the expiry equals now exactly, and the cookie is already gone, so an expiry
  // equal to the current time counts as past.
  EXPECT_EQ(shell::load_cookie_jar(file, now + 5000).dump(), "{}");
}

// A link planted at the temporary name the store once used is never written through.
TEST_F(CookieStoreTest, SavingWritesThroughNoPlantedLink) {
  auto file = dir_ / "profile" / "cookies.json";
  fs::create_directories(file.parent_path());
  std::ofstream(dir_ / "victim") << "untouched";
  // The planted symbolic link points at a file outside the profile folder, whose text must stay
  // unchanged after the save.
  fs::create_symlink(dir_ / "victim", dir_ / "profile" / "cookies.json.tmp");
  shell::Json jar = {{"a", {{"value", "1"}, {"expires", 5000}}}};
  ASSERT_TRUE(shell::save_cookie_jar(file, jar));
  std::ifstream victim(dir_ / "victim");
  std::string text((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(shell::load_cookie_jar(file, 0), jar);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // the file and the planted link, no temporary left
}

TEST_F(CookieStoreTest, MissingOrDamagedFilesGiveAnEmptyJar) {
  EXPECT_EQ(shell::load_cookie_jar(dir_ / "none.json", 0).dump(), "{}");
  fs::create_directories(dir_);
  std::ofstream(dir_ / "bad.json") << "{not json";
  EXPECT_EQ(shell::load_cookie_jar(dir_ / "bad.json", 0).dump(), "{}");
}

TEST_F(CookieStoreTest, SessionCookiesStayWhileThePageLives) {
  shell::Json jar = {{"s", {{"value", "1"}, {"expires", nullptr}}}};
  // The third argument keeps cookies with a null expiry while the page is alive; passing false
  // drops them, as loading from disk does.
  EXPECT_EQ(shell::sanitize_cookie_jar(jar, 0, true).size(), 1u);
  EXPECT_EQ(shell::sanitize_cookie_jar(jar, 0, false).size(), 0u);
}

// The page's jar as its bridge sends it. A cookie cut inside a surrogate pair still parses (as
// U+FFFD); a text that is not a jar never replaces the stored sign-in.
TEST_F(CookieStoreTest, APageJarThatDoesNotParseKeepsTheStoredOne) {
  // A fixed expiry far beyond every "now" used here, so the cookies survive any load in this test.
  const std::int64_t year_2100 = 4'102'444'800'000;
  auto file = dir_ / "profile" / "cookies.json";
  auto cookie = [&](const char* value) {
    return shell::Json{{"value", value}, {"expires", year_2100}};
  };
  const std::string lasting = std::to_string(year_2100);
  {
    shell::OrderedWriter writer;
    shell::CookieJar jar(file, writer);
    jar.replace(R"({"access":{"value":"a","expires":)" + lasting +
                R"(},"title":{"value":"x\ud83d","expires":)" + lasting + "}}");
  }  // the writer has stored everything once it is gone
  shell::Json signed_in = {{"access", cookie("a")}, {"title", cookie("x\uFFFD")}};
  EXPECT_EQ(shell::load_cookie_jar(file, 0), signed_in);
  {
    shell::OrderedWriter writer;
    shell::CookieJar jar(file, writer);
    // The inputs are, in order: an empty text, a truncated object, an array, null, and an object
    // with an unterminated string. None of them is a jar, so page_json must keep reporting the
    // signed-in jar.
    for (const char* text : {"", R"({"access":)", "[]", "null", R"({"a": "\ud83d})"}) {
      jar.replace(text);
      EXPECT_EQ(shell::Json::parse(jar.page_json()), signed_in) << text;
    }
  }
  // The second writer stored nothing new, so the file still holds the jar from the first block.
  EXPECT_EQ(shell::load_cookie_jar(file, 0), signed_in);
}

}  // namespace
