#include <gtest/gtest.h>

#include <string>

#include "src/lib/commands/local_files.hpp"
#include "unit/commands_test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class LocalFiles : public ::testing::Test {
 protected:
  testing::TempFolder temp;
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
  remove({at("folder"), at("missing.ts"), at("a.ts"), at("a.ts"), "", at("b.ts")});
  EXPECT_TRUE(fs::is_directory(at("folder")));
  EXPECT_TRUE(fs::exists(at("folder/inner.ts")));
  EXPECT_FALSE(fs::exists(at("a.ts")));
  EXPECT_FALSE(fs::exists(at("b.ts")));
}

TEST_F(LocalFiles, RefusedDeletionIsSilentAndTheRestProceed) {
  if (testing::running_as_root()) GTEST_SKIP() << "root deletes in read-only folders";
  fs::create_directory(at("locked"));
  write_file(at("locked/x.ts"), "x");
  write_file(at("after.ts"), "y");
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
  remove({outside, at("link-out"), at("dir-out/secret.txt")});
  EXPECT_TRUE(fs::exists(outside));

  // Inside stays inside even when spelled with a detour or through a link.
  write_file(at("sub/in.ts"), "in");
  fs::create_symlink(at("sub/in.ts"), at("link-in"));
  EXPECT_TRUE(read(at("sub/../sub/./in.ts")));
  EXPECT_TRUE(read(at("link-in")));
  EXPECT_FALSE(read_local_file_worker(shell::fail("unknown path"), at("sub/in.ts")));
}

TEST_F(LocalFiles, EmptyListTouchesNothing) {
  write_file(at("a.ts"), "a");
  remove({});
  EXPECT_TRUE(fs::exists(at("a.ts")));
}

}  // namespace
}  // namespace velmora
