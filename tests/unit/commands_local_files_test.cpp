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
  std::string at(const std::string& name) const { return (temp.path() / name).string(); }
};

TEST_F(LocalFiles, ReadGivesEveryByteInOrder) {
  write_file(at("bytes.ts"), std::string("\x00\x7F\xFF", 3));
  auto bytes = read_local_file_worker(at("bytes.ts"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value(), (std::vector<std::uint8_t>{0, 127, 255}));

  write_file(at("empty.ts"), "");
  EXPECT_TRUE(read_local_file_worker(at("empty.ts")).value().empty());

  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31);
  write_file(at("large.ts"), large);
  auto read = read_local_file_worker(at("large.ts"));
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read.value().begin(), read.value().end()), large);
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
    auto read = read_local_file_worker(path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error(), text);
  }
}

TEST_F(LocalFiles, DeleteRemovesOnlyPlainFilesAndGoesOnAfterEachPath) {
  fs::create_directory(at("folder"));
  write_file(at("folder/inner.ts"), "keep");
  write_file(at("a.ts"), "a");
  write_file(at("b.ts"), "b");
  delete_files_worker({at("folder"), at("missing.ts"), at("a.ts"), at("a.ts"), "", at("b.ts")});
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
  delete_files_worker({at("locked/x.ts"), at("after.ts")});
  EXPECT_TRUE(fs::exists(at("locked/x.ts")));
  EXPECT_FALSE(fs::exists(at("after.ts")));
}

TEST_F(LocalFiles, EmptyListTouchesNothing) {
  write_file(at("a.ts"), "a");
  delete_files_worker({});
  EXPECT_TRUE(fs::exists(at("a.ts")));
}

}  // namespace
}  // namespace velmora
