#include "shell/cookie_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class CookieStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cookies-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CookieStoreTest, SavedJarIsPrivateAndComesBackWithoutExpiredOrSessionCookies) {
  const std::int64_t now = 1'000'000;
  shell::Json jar = {{"access", {{"value", "a"}, {"expires", now + 5000}}},
                     {"old", {{"value", "b"}, {"expires", now - 1}}},
                     {"session", {{"value", "c"}, {"expires", nullptr}}},
                     {"bad", 5}};
  auto file = dir_ / "profile" / "cookies.json";
  ASSERT_TRUE(shell::save_cookie_jar(file, jar));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  auto loaded = shell::load_cookie_jar(file, now);
  EXPECT_EQ(loaded.dump(), R"({"access":{"expires":1005000,"value":"a"}})");
  EXPECT_EQ(shell::load_cookie_jar(file, now + 5000).dump(), "{}");
}

TEST_F(CookieStoreTest, MissingOrDamagedFilesGiveAnEmptyJar) {
  EXPECT_EQ(shell::load_cookie_jar(dir_ / "none.json", 0).dump(), "{}");
  fs::create_directories(dir_);
  std::ofstream(dir_ / "bad.json") << "{not json";
  EXPECT_EQ(shell::load_cookie_jar(dir_ / "bad.json", 0).dump(), "{}");
}

TEST_F(CookieStoreTest, SessionCookiesStayWhileThePageLives) {
  shell::Json jar = {{"s", {{"value", "1"}, {"expires", nullptr}}}};
  EXPECT_EQ(shell::sanitize_cookie_jar(jar, 0, true).size(), 1u);
  EXPECT_EQ(shell::sanitize_cookie_jar(jar, 0, false).size(), 0u);
}

}  // namespace
