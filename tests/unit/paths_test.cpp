// Where the shell keeps its per-user files, by what the environment names.
#include "shell/platform/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "src/lib/commands/data_folder.hpp"
#include "src/lib/commands/local_files.hpp"
#include "unit/commands_test_support.hpp"

namespace {

using velmora::testing::ScopedEnv;
using velmora::testing::TempFolder;
namespace fs = std::filesystem;

// The identifier names the profile folder, with "-webview" appended, and the fallback folder, with
// "-" and the user id appended.
constexpr const char* kIdentifier = "net.velmora.paths-test";

shell::ErrorOr<fs::path> profile_dir() { return shell::platform::profile_dir(kIdentifier); }

// A field left as nullopt means that variable is removed for the case.
struct Environment {
  std::optional<std::string> data_home, home, runtime;
};

// The rows trace the order. An absolute XDG_DATA_HOME wins. A relative one is ignored in favour of
// HOME/.local/share. Without either, XDG_RUNTIME_DIR is used. With nothing usable, the profile
// goes into a folder named after the identifier and the user id under TMPDIR. Every result ends in
// identifier-webview.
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
    // TMPDIR always points into the test's temporary folder, so the last row's fallback lands
    // there.
    ScopedEnv tmp("TMPDIR", t.string());
    auto dir = profile_dir();
    ASSERT_TRUE(dir) << c.name << ": " << dir.error();
    EXPECT_EQ(dir.value(), c.expected / (std::string(kIdentifier) + "-webview")) << c.name;
  }
  // After the loop, the fallback folder must exist as a real folder, not a link (lstat does not
  // follow links), with mode 0700, open to its owner only.
  struct stat info {};
  ASSERT_EQ(::lstat((t / own).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Each row puts at the fallback path something that is not this user's private folder: a 0755
// folder, a link, or a plain file. All three must be refused with the same message naming that
// path.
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
         // The link's target is itself private, so the refusal shows the link is refused rather
         // than followed.
         fs::create_directory_symlink(elsewhere, dir);
       }},
      {"a file",
       [](const fs::path& dir, const fs::path&) { velmora::testing::write_file(dir, ""); }},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    c.prepare(temp.path() / own, temp.path() / "elsewhere");
    // All three variables are removed so the lookup falls through to the folder under TMPDIR.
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

// move_folder_once moves the former profile to the new place only when the new place is absent.
// With both present, the current one stays and the former is left. With neither, nothing is
// created.
TEST(ProfileMove, AnEarlierProfileMovesOnceAndANewerOneIsKept) {
  struct Case {
    const char* name;
    bool former, current;
    // The cookies that the profile in use holds afterwards; none when there is no profile.
    std::optional<std::string> cookies;
    bool former_left;
  };
  const std::vector<Case> cases = {
      {"only the earlier one", true, false, "earlier", false},
      {"both", true, true, "current", true},
      {"only the current one", false, true, "current", false},
      {"none", false, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    const fs::path former = temp.path() / kIdentifier / "webview";
    const fs::path current = temp.path() / (std::string(kIdentifier) + "-webview");
    if (c.former) {
      fs::create_directories(former / "data");
      velmora::testing::write_file(former / "cookies.json", "earlier");
    }
    if (c.current) {
      fs::create_directories(current);
      velmora::testing::write_file(current / "cookies.json", "current");
    }
    auto moved = shell::platform::move_folder_once(former, current);
    ASSERT_TRUE(moved) << c.name << ": " << moved.error();
    if (c.cookies) {
      EXPECT_EQ(velmora::testing::read_file(current / "cookies.json"), *c.cookies) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(current)) << c.name;
    }
    if (c.former && !c.current) {
      // The whole tree moves, subfolders included, not only the cookie file.
      EXPECT_TRUE(fs::is_directory(current / "data")) << c.name;
    }
    EXPECT_EQ(fs::exists(former), c.former_left) << c.name;
  }
}

// The new place's parent is a file, so the move fails with the system's error text, and the former
// folder stays where it was.
TEST(ProfileMove, AFailedMoveSaysWhy) {
  TempFolder temp;
  fs::create_directories(temp.path() / "former");
  velmora::testing::write_file(temp.path() / "file", "");
  // The new place's parent is a file.
  auto moved =
      shell::platform::move_folder_once(temp.path() / "former", temp.path() / "file" / "p");
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find("Not a directory"), std::string::npos) << moved.error();
  EXPECT_TRUE(fs::is_directory(temp.path() / "former"));
}

// The commands' reach is the data folder: the web view's files lie outside it.
TEST(ProfileDir, LiesWhereTheDataFolderCommandsCannotReach) {
  TempFolder temp;
  ScopedEnv data("XDG_DATA_HOME", temp.path().string());
  auto folder = velmora::resolve_data_folder(kIdentifier);
  ASSERT_TRUE(folder);
  auto profile = profile_dir();
  ASSERT_TRUE(profile);
  fs::create_directories(profile.value());
  const fs::path cookies = profile.value() / "cookies.json";
  velmora::testing::write_file(cookies, "{}");
  fs::create_directories(folder.value());
  // The cookie file is named three ways: its absolute path, the former layout inside the data
  // folder, and a ".." route out of that folder. None of them may delete it.
  velmora::delete_files_worker(
      folder,
      {cookies.string(), (folder.value() / "webview" / "cookies.json").string(),
       (folder.value() / ".." / cookies.parent_path().filename() / "cookies.json").string()});
  EXPECT_TRUE(fs::exists(cookies));
  // Reading it is refused as well, with the outside-the-data-folder text.
  auto read = velmora::read_local_file_worker(folder, cookies.string());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), velmora::kOutsideDataFolderText);
}

}  // namespace
