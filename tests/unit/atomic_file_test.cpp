/*
 * Tests replace_file_atomically and AtomicReplacement, which write to a hidden temporary beside
 * the target so that the target changes only when the replacement commits. Also tested is the name
 * check and the sweep that removes temporaries a crash left behind. A failure comes back as an
 * AtomicFailure giving the stage and the errno. The sweep must remove only stale regular files
 * whose names match the temporary pattern, and never follow a link.
 */
#include "shell/base/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/commands_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::write_file;

// A view of text's bytes, valid only while text lives. Every caller passes a string that outlives
// the call.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sorted, so the comparisons do not depend on directory order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesTheWholeContentWithTheGivenModeAndLeavesNothingBeside) {
  velmora::testing::TempFolder temp;
  auto target = temp.path() / "cookies.json";
  // Much longer than "{}", so any leftover tail of the old content would show.
  write_file(target, std::string(5000, 'o'));
  // A failure result is returned only on error, so an empty result means success.
  ASSERT_FALSE(shell::replace_file_atomically(target, bytes_of("{}"), 0600));
  EXPECT_EQ(read_file(target), "{}");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"cookies.json"});

  // The parent folder is missing, so creating the temporary fails with ENOENT and the target is
  // never touched.
  auto nowhere = shell::replace_file_atomically(temp.path() / "absent" / "x.json", bytes_of("x"));
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->stage, shell::AtomicFailure::Stage::kCreate);
  EXPECT_EQ(nowhere->code, ENOENT);
}

TEST(AtomicFile, AReplacementDroppedBeforeItsCommitChangesNothing) {
  velmora::testing::TempFolder temp;
  auto target = temp.path() / "frags.json";
  write_file(target, "old");
  {
    auto replacement = shell::AtomicReplacement::begin(target, 0666, nullptr);
    ASSERT_TRUE(replacement);
    ASSERT_FALSE(replacement->write(bytes_of("half")));
    EXPECT_TRUE(shell::is_replacement_temporary_name(replacement->temporary().filename().native()));
    // The target plus this replacement's temporary.
    EXPECT_EQ(names_in(temp.path()).size(), 2u);
  }
  // Leaving the scope without a commit removes the temporary and leaves the old content.
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"frags.json"});
}

TEST(AtomicFile, OnlyTheReplacementsOwnNamesCountAsItsTemporaries) {
  struct Case {
    const char* name;
    bool ours;
  };
  // Taken together, the cases allow only a dot, a non-empty target name, a dot, exactly 16
  // lowercase hex digits and ".tmp", with nothing after.
  for (const auto& [name, ours] : std::initializer_list<Case>{
           {".frags.json.0123456789abcdef.tmp", true},
           {".a.ffffffffffffffff.tmp", true},
           {".frags.json.0123456789ABCDEF.tmp", false},  // upper case is never made
           {"frags.json.0123456789abcdef.tmp", false},   // not hidden
           {"..0123456789abcdef.tmp", false},            // no target name
           {".frags.json.0123456789abcde.tmp", false},   // 15 digits
           {".frags.json.0123456789abcdefa.tmp", false},
           {".frags.json.0123456789abcdeg.tmp", false},
           {".frags.json.tmp", false},
           {"cookies.json.tmp", false},
           {".velmora.update-Ab12Cd", false},
           {".frags.json.0123456789abcdef.tmp.x", false},
       }) {
    EXPECT_EQ(shell::is_replacement_temporary_name(name), ours) << name;
  }
}

// What a crash left a day ago goes; a write that may still be under way, anything not named as
// ours and whatever lies behind a link stay.
TEST(AtomicFile, TheSweepRemovesOnlyOurOwnStaleTemporaries) {
  velmora::testing::TempFolder data, elsewhere;
  // The sweep is given "now" explicitly. The file ages of 25 and 48 hours against 1 hour leave a
  // wide margin around the 24-hour limit.
  const auto now = std::chrono::system_clock::now();
  const auto aged = [&](const fs::path& file, std::chrono::hours age) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
  };
  fs::create_directories(data.path() / "cache");
  fs::create_directories(data.path() / "frags" / "42");
  struct Entry {
    fs::path file;
    std::chrono::hours age;
    bool removed;
  };
  // Two stale matching files are removed, one of them two folders deep, so the sweep descends into
  // subfolders. The rest stay because they are too young or their names do not match.
  const std::vector<Entry> entries = {
      {data.path() / "cache" / ".frags.json.0123456789abcdef.tmp", std::chrono::hours(25), true},
      {data.path() / "frags" / "42" / ".seg-1.ts.fedcba9876543210.tmp", std::chrono::hours(48),
       true},
      {data.path() / "cache" / ".frags.json.00000000000000aa.tmp", std::chrono::hours(1), false},
      {data.path() / "cache" / "frags.json", std::chrono::hours(100), false},
      {data.path() / "cache" / ".notes.json.tmp", std::chrono::hours(100), false},
      {data.path() / "cache" / "cookies.json.tmp", std::chrono::hours(100), false},
      {data.path() / ".session.0123456789ABCDEF.tmp", std::chrono::hours(100), false},
  };
  for (const auto& e : entries) {
    write_file(e.file, "x");
    aged(e.file, e.age);
  }
  // A folder and a link named as ours, and a linked folder with an old temporary behind it.
  fs::create_directory(data.path() / ".dir.0123456789abcdef.tmp");
  write_file(elsewhere.path() / "target", "keep");
  write_file(elsewhere.path() / ".x.0123456789abcdef.tmp", "keep");
  aged(elsewhere.path() / ".x.0123456789abcdef.tmp", std::chrono::hours(100));
  fs::create_symlink(elsewhere.path() / "target", data.path() / ".link.0123456789abcdef.tmp");
  fs::create_directory_symlink(elsewhere.path(), data.path() / "linked");

  // Only the two entries marked removed count. The matching folder, the matching link and the old
  // temporary reached through "linked" are all left.
  EXPECT_EQ(shell::remove_stale_replacement_temporaries(data.path(), std::chrono::hours(24), now),
            2u);
  for (const auto& e : entries) EXPECT_EQ(fs::exists(e.file), !e.removed) << e.file;
  EXPECT_TRUE(fs::is_directory(data.path() / ".dir.0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::is_symlink(data.path() / ".link.0123456789abcdef.tmp"));
  EXPECT_EQ(read_file(elsewhere.path() / "target"), "keep");
  EXPECT_TRUE(fs::exists(elsewhere.path() / ".x.0123456789abcdef.tmp"));

  // A missing folder is not an error: nothing is removed and the count is 0.
  EXPECT_EQ(shell::remove_stale_replacement_temporaries(data.path() / "absent",
                                                        std::chrono::hours(24), now),
            0u);
}

}  // namespace
