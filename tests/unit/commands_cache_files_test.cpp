/*
 * Tests read_json and write_json, which read and write text files under the cache folder of a
 * DataFolder, along with get_appdata_dir and resolve_data_folder. The text is kept byte for byte
 * without being parsed, but a read refuses invalid UTF-8. Names are relative, use either
 * separator, and any name that could leave the cache is refused before anything is created. Errors
 * are either fixed texts or the system's message followed by "(os error N)". A write replaces the
 * whole file, leaves no temporary behind, and keeps the old text if it fails part-way or meets a
 * concurrent writer.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <thread>

#include "src/lib/commands/cache_files.hpp"
#include "src/lib/commands/data_folder.hpp"
#include "unit/commands_test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class CacheFiles : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  // The data folder is not created here. The cache folder is created on demand by the calls under
  // test.
  fs::path data = temp.path() / "net.velmora.papp";
  fs::path cache = data / "cache";
  DataFolder folder = data;
};

TEST_F(CacheFiles, WrittenTextReadsBackExactly) {
  // A byte-order mark and non-ASCII text show that bytes pass through unchanged.
  const std::string text = "\xEF\xBB\xBF{\"имя\": \"Аниме\", \"n\": [1, 2]}\n";
  ASSERT_TRUE(write_json(folder, "local-storage.json", text));
  EXPECT_EQ(read_file(cache / "local-storage.json"), text);
  auto read = read_json(folder, "local-storage.json");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value(), text);  // unparsed, the byte-order mark kept
}

// A backslash is treated as a folder separator for both writing and reading.
TEST_F(CacheFiles, NamesMayHoldSubFoldersWithEitherSeparator) {
  ASSERT_TRUE(write_json(folder, "sub\\deeper/x.json", "[]"));
  EXPECT_EQ(read_file(cache / "sub" / "deeper" / "x.json"), "[]");
  auto read = read_json(folder, "sub/deeper\\x.json");
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value(), "[]");
}

TEST_F(CacheFiles, MissingFileIsNotFoundAndLeavesTheCacheFolder) {
  auto read = read_json(folder, "never.json");
  ASSERT_FALSE(read);
  // A fixed not-found text. The read still creates the cache folder.
  EXPECT_EQ(read.error(), "Файл не найден");
  EXPECT_TRUE(fs::is_directory(cache));
}

TEST_F(CacheFiles, ShorterAndEmptyTextsReplaceTheWholeFile) {
  ASSERT_TRUE(write_json(folder, "x.json", std::string(10000, 'a')));
  ASSERT_TRUE(write_json(folder, "x.json", "short"));
  EXPECT_EQ(read_file(cache / "x.json"), "short");
  ASSERT_TRUE(write_json(folder, "x.json", ""));
  EXPECT_EQ(fs::file_size(cache / "x.json"), 0u);
  auto read = read_json(folder, "x.json");
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value(), "");
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
}

TEST_F(CacheFiles, FoldersGiveTheSystemsTextNotNotFound) {
  fs::create_directories(cache / "folder");
  // An empty name resolves to the cache folder itself, so the error is EISDIR (21).
  for (const char* name : {"folder", ""}) {
    auto read = read_json(folder, name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), "Is a directory (os error 21)") << name;
  }
  auto written = write_json(folder, "", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(cache));
}

TEST_F(CacheFiles, InvalidUtf8IsRefused) {
  fs::create_directories(cache);
  // 0xFF can never occur in valid UTF-8.
  write_file(cache / "bad.json", "{\"a\": \"\xFF\"}");
  auto read = read_json(folder, "bad.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "stream did not contain valid UTF-8");
}

TEST_F(CacheFiles, UnreadableFileGivesTheSystemsText) {
  // Root ignores the permission bits, so the failure could not be produced.
  if (testing::running_as_root()) GTEST_SKIP() << "root reads every file";
  fs::create_directories(cache);
  write_file(cache / "locked.json", "{}");
  fs::permissions(cache / "locked.json", fs::perms::none);
  auto read = read_json(folder, "locked.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Permission denied (os error 13)");
}

TEST_F(CacheFiles, RejectedNamesTouchNothing) {
  // Parent escapes, absolute paths, drive and share forms, and an escape nested behind a real
  // folder. The checks below show the data folder is never created.
  for (const char* name : {"../escape.json", "..\\escape.json", "/tmp/x.json", "\\x.json",
                           "C:\\x.json", "\\\\server\\share\\x.json", "a/../../x.json"}) {
    auto read = read_json(folder, name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), std::string("Недопустимое имя: ") + name);
    auto written = write_json(folder, name, "{}");
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error(), read.error());
  }
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(temp.path() / "escape.json"));
}

TEST_F(CacheFiles, FolderFailuresHaveFixedTexts) {
  // A DataFolder holding a failure. read_json and write_json give one fixed text, and
  // get_appdata_dir appends the cause.
  DataFolder unknown = shell::fail("unknown path");
  EXPECT_EQ(read_json(unknown, "x.json").error(), "Не удалось получить путь к AppData");
  EXPECT_EQ(write_json(unknown, "x.json", "{}").error(), "Не удалось получить путь к AppData");
  EXPECT_EQ(get_appdata_dir(unknown).error(),
            "Не удалось получить appdata directory: unknown path");

  // A file where the data folder should be makes creating the cache folder fail.
  write_file(data, "a file where the data folder should be");
  EXPECT_EQ(read_json(folder, "x.json").error(), "Не удалось создать папку cache");
  EXPECT_EQ(write_json(folder, "x.json", "{}").error(), "Не удалось создать папку cache");
}

TEST_F(CacheFiles, AppdataDirIsTheFolderAsTextWhetherOrNotItExists) {
  auto dir = get_appdata_dir(folder);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir.value(), data.string());
  EXPECT_FALSE(fs::exists(data));
  // The invalid byte becomes U+FFFD in the returned text.
  DataFolder odd = fs::path("/home/\xFFuser/net.velmora.papp");
  EXPECT_EQ(get_appdata_dir(odd).value(), "/home/\uFFFDuser/net.velmora.papp");
}

TEST(DataFolder, RoamingFolderJoinedWithTheIdentifier) {
  // Each ScopedEnv restores the variable when it leaves scope. XDG_DATA_HOME is used first, then
  // HOME plus .local/share; with neither set the result is "unknown path".
  testing::ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
  EXPECT_EQ(resolve_data_folder("net.velmora.papp").value(), "/srv/xdg/net.velmora.papp");
  testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(resolve_data_folder("net.velmora.papp").value(),
            "/home/u/.local/share/net.velmora.papp");
  testing::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(resolve_data_folder("net.velmora.papp").error(), "unknown path");
}

// A write that fails part-way (here: the file size limit) leaves the previous text in place
// and no temporary file behind.
TEST_F(CacheFiles, FailedWriteKeepsThePreviousText) {
  ASSERT_TRUE(write_json(folder, "x.json", "previous"));
  // SIGXFSZ is ignored so that passing the 4096-byte limit with 65536 bytes gives EFBIG (27)
  // rather than killing the process. The limit and handler are restored before any assertion can
  // return early.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  auto written = write_json(folder, "x.json", std::string(64 * 1024, 'n'));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(cache / "x.json"), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
}

// Two writers of one name, and a reader beside them: the reader only ever sees one whole text.
TEST_F(CacheFiles, ConcurrentWritersNeverLeaveAMixture) {
  // The sizes differ, so a mixed or truncated read cannot equal either text.
  const std::string a(256 * 1024, 'a'), b(128 * 1024, 'b');
  ASSERT_TRUE(write_json(folder, "shared.json", a));
  auto writer = [&](const std::string& text) {
    // An ASSERT here returns only from the lambda, not from the test.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(write_json(folder, "shared.json", text));
  };
  std::thread first(writer, a), second(writer, b);
  int bad_reads = 0;
  for (int i = 0; i < 200; ++i) {
    auto read = read_json(folder, "shared.json");
    // A failed read also counts as a bad read.
    if (!read || (read.value() != a && read.value() != b)) ++bad_reads;
  }
  first.join();
  second.join();
  EXPECT_EQ(bad_reads, 0);
  auto last = read_file(cache / "shared.json");
  EXPECT_TRUE(last == a || last == b);
}

}  // namespace
}  // namespace velmora
