// Where the shell keeps its per-user files, by what the environment names.
#include "shell/platform/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "shell/app.hpp"
#include "unit/commands_test_support.hpp"

namespace {

using velmora::testing::ScopedEnv;
using velmora::testing::TempFolder;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "net.velmora.paths-test";

shell::ErrorOr<fs::path> profile_dir() {
  shell::CompiledContext context;
  context.configuration.identifier = kIdentifier;
  shell::App app(shell::new_app_builder(), std::move(context), {});
  return app.profile_dir();
}

struct Environment {
  std::optional<std::string> data_home, home, runtime;
};

TEST(ProfileDir, FollowsTheDataFolderElseAPrivateRuntimeFolderNeverASharedOne) {
  TempFolder temp;
  const fs::path t = temp.path();
  const std::string own = std::string(kIdentifier) + "-" + std::to_string(::getuid());
  struct Case {
    const char* name;
    Environment environment;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"data home", {(t / "data").string(), "/home/u", std::nullopt}, t / "data"},
      {"home only", {std::nullopt, "/home/u", std::nullopt}, "/home/u/.local/share"},
      {"relative data home", {"data", "/home/u", std::nullopt}, "/home/u/.local/share"},
      {"runtime folder", {std::nullopt, std::nullopt, (t / "run").string()}, t / "run"},
      {"nothing but the temporary folder", {std::nullopt, "relative", std::nullopt}, t / own},
  };
  for (const auto& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.environment.data_home);
    ScopedEnv home("HOME", c.environment.home);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.environment.runtime);
    ScopedEnv tmp("TMPDIR", t.string());
    auto dir = profile_dir();
    ASSERT_TRUE(dir) << c.name << ": " << dir.error();
    EXPECT_EQ(dir.value(), c.expected / kIdentifier / "webview") << c.name;
  }
  struct stat info {};
  ASSERT_EQ(::lstat((t / own).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ProfileDir, ARuntimeFolderThatIsNotPrivateIsRefused) {
  const std::string own = std::string(kIdentifier) + "-" + std::to_string(::getuid());
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& dir, const fs::path& elsewhere);
  };
  const std::vector<Case> cases = {
      {"others may enter",
       [](const fs::path& dir, const fs::path&) { ::mkdir(dir.c_str(), 0755); }},
      {"a link to a private folder",
       [](const fs::path& dir, const fs::path& elsewhere) {
         ::mkdir(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, dir);
       }},
      {"a file",
       [](const fs::path& dir, const fs::path&) { velmora::testing::write_file(dir, ""); }},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    c.prepare(temp.path() / own, temp.path() / "elsewhere");
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmp("TMPDIR", temp.path().string());
    auto dir = profile_dir();
    ASSERT_FALSE(dir) << c.name;
    EXPECT_EQ(dir.error(), "no folder for the web view's data: " + (temp.path() / own).string() +
                               " is not a private folder of this user")
        << c.name;
  }
}

}  // namespace
