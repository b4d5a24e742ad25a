/*
 * Checks the local-file commands that read and delete paths under a data folder. Reads return
 * every byte or the system's error text. Deletions remove only plain files and carry on past
 * failures, one path at a time. Any path whose real location lies outside the folder is refused
 * with a fixed text. The LocalFiles fixture makes a temporary folder the data folder and wraps the
 * two workers. The swap test goes one level lower: it calls open_beneath on a handle to the
 * folder, changes the tree between two opens, and expects the second to be refused by both opening
 * ways.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "src/lib/commands/file_io.hpp"
#include "src/lib/commands/local_files.hpp"
#include "src/lib/commands/open_beneath.hpp"
#include "unit/commands_test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class LocalFiles : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  // The temporary folder itself is the data folder, so at() builds paths inside it.
  DataFolder folder = temp.path();
  std::string at(const std::string& name) const { return (temp.path() / name).string(); }
  shell::ErrorOr<std::vector<std::uint8_t>> read(const std::string& path) {
    return read_local_file_worker(folder, path);
  }
  void remove(const std::vector<std::string>& paths) { delete_files_worker(folder, paths); }
};

TEST_F(LocalFiles, ReadGivesEveryByteInOrder) {
  write_file(at("bytes.ts"), std::string("\x00\x7F\xFF", 3));
  auto bytes = read(at("bytes.ts"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value(), (std::vector<std::uint8_t>{0, 127, 255}));

  write_file(at("empty.ts"), "");
  EXPECT_TRUE(read(at("empty.ts")).value().empty());

  // 3,145,745 bytes. The odd tail of 17 keeps the size from being a multiple of any power-of-two
  // buffer, so a partial last piece is checked too.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31);
  write_file(at("large.ts"), large);
  auto got = read(at("large.ts"));
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(got.value().begin(), got.value().end()), large);
}

TEST_F(LocalFiles, ReadFailuresAreTheSystemsTextWithoutPrefix) {
  fs::create_directory(at("folder"));
  struct Case {
    std::string path;
    std::string text;
  };
  // The texts carry no prefix. An embedded NUL gives its own text rather than an os error.
  for (const auto& [path, text] : std::initializer_list<Case>{
           {at("missing.ts"), "No such file or directory (os error 2)"},
           {at("folder"), "Is a directory (os error 21)"},
           {"", "No such file or directory (os error 2)"},
           {at("x") + std::string(1, '\0') + "y", "file name contained an unexpected NUL byte"},
       }) {
    auto got = read(path);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error(), text);
  }
}

TEST_F(LocalFiles, DeleteRemovesOnlyPlainFilesAndGoesOnAfterEachPath) {
  fs::create_directory(at("folder"));
  write_file(at("folder/inner.ts"), "keep");
  write_file(at("a.ts"), "a");
  write_file(at("b.ts"), "b");
  // In order: a folder (kept), a missing file, a.ts twice (gone by the second time), an empty
  // path, and b.ts. b.ts is still removed, so no failure stops the list.
  remove({at("folder"), at("missing.ts"), at("a.ts"), at("a.ts"), "", at("b.ts")});
  EXPECT_TRUE(fs::is_directory(at("folder")));
  EXPECT_TRUE(fs::exists(at("folder/inner.ts")));
  EXPECT_FALSE(fs::exists(at("a.ts")));
  EXPECT_FALSE(fs::exists(at("b.ts")));
}

TEST_F(LocalFiles, RefusedDeletionIsSilentAndTheRestProceed) {
  // Root ignores the missing write permission, so the refusal could not happen.
  if (testing::running_as_root()) GTEST_SKIP() << "root deletes in read-only folders";
  fs::create_directory(at("locked"));
  write_file(at("locked/x.ts"), "x");
  write_file(at("after.ts"), "y");
  // With no write bit on locked, unlinking x.ts inside it fails.
  fs::permissions(at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  remove({at("locked/x.ts"), at("after.ts")});
  EXPECT_TRUE(fs::exists(at("locked/x.ts")));
  EXPECT_FALSE(fs::exists(at("after.ts")));
}

TEST_F(LocalFiles, NothingOutsideTheDataFolderIsReadOrDeleted) {
  testing::TempFolder elsewhere;
  const auto outside = (elsewhere.path() / "secret.txt").string();
  write_file(outside, "secret");
  fs::create_symlink(outside, at("link-out"));
  fs::create_directory(at("sub"));
  fs::create_directory_symlink(elsewhere.path(), at("dir-out"));
  for (const auto& path :
       {outside, at("sub/../../") + elsewhere.path().filename().string() + "/secret.txt",
        at("link-out"), at("dir-out/secret.txt"), std::string("/etc/hostname")}) {
    auto read_outside = read(path);
    ASSERT_FALSE(read_outside) << path;
    EXPECT_EQ(read_outside.error(), "Доступ запрещён: путь вне папки данных") << path;
  }
  // None of these removes the outside file.
  remove({outside, at("link-out"), at("dir-out/secret.txt")});
  EXPECT_TRUE(fs::exists(outside));

  // Inside stays inside even when spelled with a detour or through a link.
  write_file(at("sub/in.ts"), "in");
  fs::create_symlink(at("sub/in.ts"), at("link-in"));
  EXPECT_TRUE(read(at("sub/../sub/./in.ts")));
  EXPECT_TRUE(read(at("link-in")));
  // A failed data folder makes even an inside path unreadable.
  EXPECT_FALSE(read_local_file_worker(shell::fail("unknown path"), at("sub/in.ts")));
}

// The checked path is opened again beneath the data folder's handle: whatever another process
// swaps in between the check and the open, a link is not followed out of the folder, by either
// way of opening.
TEST_F(LocalFiles, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  testing::TempFolder elsewhere;
  write_file((elsewhere.path() / "in.ts").string(), "outside");
  write_file((elsewhere.path() / "secret").string(), "outside");
  struct Case {
    const char* what;
    std::function<void()> swap;  // done after the check, before the open
    const char* relative;
  };
  const std::vector<Case> cases = {
      {"folder swapped for a link out",
       [&] {
         fs::remove_all(at("sub"));
         fs::create_directory_symlink(elsewhere.path(), at("sub"));
       },
       "sub/in.ts"},
      {"file swapped for a link out",
       [&] {
         fs::remove(at("sub/in.ts"));
         fs::create_symlink(elsewhere.path() / "secret", at("sub/in.ts"));
       },
       "sub/in.ts"},
      {"folder swapped for a relative link that climbs out",
       [&] {
         fs::remove_all(at("sub"));
         fs::create_directory_symlink(fs::path("..") / elsewhere.path().filename(), at("sub"));
       },
       "sub/in.ts"},
  };
  for (BeneathWay way : {BeneathWay::kBest, BeneathWay::kWalk}) {
    for (const auto& c : cases) {
      fs::remove_all(at("sub"));
      fs::create_directory(at("sub"));
      write_file(at("sub/in.ts"), "inside");
      // The O_PATH handle serves only as the base for the opens beneath it.
      FileDescriptor held(::open(temp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(held.valid());
      // open_beneath returns a descriptor, or a negative errno such as -ELOOP.
      int before = open_beneath(held.get(), c.relative, O_RDONLY, way);
      ASSERT_GE(before, 0) << c.what;
      FileDescriptor kept(before);
      EXPECT_EQ(read_open_file(kept.get()).value(),
                (std::vector<std::uint8_t>{'i', 'n', 's', 'i', 'd', 'e'}));
      // The tree changes after a successful open, as another process could change it between the
      // check and the open.
      c.swap();
      int after = open_beneath(held.get(), c.relative, O_RDONLY, way);
      if (after >= 0) ::close(after);
      // Either refusal passes: a link met on the way, or a path that resolves out of the folder.
      EXPECT_TRUE(after == -ELOOP || after == -EXDEV)
          << c.what << " (" << static_cast<int>(way) << "): " << after;
    }
    // Reads and deletions by either way keep inside the folder.
    fs::remove_all(at("sub"));
    fs::create_directory(at("sub"));
    write_file(at("sub/in.ts"), "inside");
    EXPECT_TRUE(read_local_file_worker(folder, at("sub/./in.ts"), way));
    // With an explicit way, the worker still gives the system's text for a folder.
    EXPECT_EQ(read_local_file_worker(folder, at("sub"), way).error(),
              "Is a directory (os error 21)");
    fs::create_symlink(elsewhere.path() / "secret", at("out"));
    EXPECT_EQ(read_local_file_worker(folder, at("out"), way).error(),
              "Доступ запрещён: путь вне папки данных");
    // The link out stays in place, the inside file goes, and the data folder itself is not
    // removed.
    delete_files_worker(folder, {at("out"), at("sub/in.ts"), temp.path().string()}, way);
    EXPECT_TRUE(fs::exists(elsewhere.path() / "secret"));
    EXPECT_TRUE(fs::is_symlink(at("out")));
    EXPECT_FALSE(fs::exists(at("sub/in.ts")));
    EXPECT_TRUE(fs::is_directory(temp.path()));
    fs::remove(at("out"));
  }
}

TEST_F(LocalFiles, EmptyListTouchesNothing) {
  write_file(at("a.ts"), "a");
  // An empty list does nothing.
  remove({});
  EXPECT_TRUE(fs::exists(at("a.ts")));
}

}  // namespace
}  // namespace velmora
