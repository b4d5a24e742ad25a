/*
 * Pins the path-name, text and error helpers the commands use. check_relative_name refuses any
 * name that could leave its folder and quotes the name in the error. join_relative_name treats
 * both slash kinds as separators. is_valid_utf8 and to_utf8_lossy check and repair UTF-8, and
 * os_error_text formats an errno.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/lib/commands/os_error.hpp"
#include "src/lib/commands/relative_name.hpp"
#include "src/lib/commands/text_encoding.hpp"

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(RelativeName, RejectsEveryWayOutOfTheFolder) {
  // Covers parent steps with either separator, roots, UNC and device prefixes, drive letters with
  // or without a separator, and an embedded NUL.
  for (std::string name :
       {"../x.json"s, "..\\x.json"s, ".."s, "a/../b"s, "a\\..\\b"s, "a/.."s, "a/b\\.."s,
        "/etc/passwd"s, "\\x"s, "//server/share"s, "\\\\server\\share\\x"s, "\\\\?\\C:\\x"s,
        "\\\\.\\pipe\\x"s, "C:x"s, "c:\\x"s, "Z:/x"s, "a\0b"s}) {
    auto checked = check_relative_name(name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), "Недопустимое имя: " + name);
  }
}

TEST(RelativeName, AcceptsNamesThatOnlyLookLikeEscapes) {
  // Dots count only as a whole component, and a colon only as a letter drive at the start, so
  // "1:x" and "a/C:/b" pass.
  for (std::string name : {""s, "x.json"s, "sub/x.json"s, "sub\\x.json"s, "..x"s, "x.."s,
                           "a/.../b"s, "./x"s, "1:x"s, "a/C:/b"s, "frags"s}) {
    EXPECT_TRUE(check_relative_name(name)) << name;
  }
}

TEST(RelativeName, BothSeparatorsSplitComponents) {
  const std::filesystem::path base = "/data/cache";
  EXPECT_EQ(join_relative_name(base, "a\\b/c.json"), "/data/cache/a/b/c.json");
  // Doubled separators collapse and "./" disappears; a trailing separator is kept.
  EXPECT_EQ(join_relative_name(base, "a//b"), "/data/cache/a/b");
  EXPECT_EQ(join_relative_name(base, "./a"), "/data/cache/a");
  EXPECT_EQ(join_relative_name(base, ""), base);
  EXPECT_EQ(join_relative_name(base, "sub\\"), "/data/cache/sub/");
}

TEST(TextEncoding, StrictUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  for (const auto& [bytes, valid] : std::initializer_list<Case>{
           {"", true},
           {"plain", true},
           {"Привет, мир", true},
           {"\xEF\xBB\xBF{}", true},                     // a byte-order mark is text
           {"\xF0\x9F\x98\x80", true},                   // U+1F600
           {"\xFF", false},                              // never a UTF-8 byte
           {"\xC0\xAF", false},                          // overlong "/"
           {"\xE0\x80\xAF", false},                      // overlong "/"
           {"\xED\xA0\x80", false},                      // a surrogate
           {"\xF4\x90\x80\x80", false},                  // above U+10FFFF
           {"\xD0", false},                              // cut short
           {"ok\xE2\x82", false},                        // cut short at the end
           {std::string("a\0b\0", 4), true},             // NUL is a character
           {std::string("\0\xD0\x9F\0\xFF", 5), false},  // after a NUL too
       }) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
  }
}

TEST(TextEncoding, LossyConversionReplacesEachBadByte) {
  EXPECT_EQ(to_utf8_lossy("a\xFF"
                          "b"),
            "a\uFFFDb");
  EXPECT_EQ(to_utf8_lossy("\xD0\xD0\x9F"), "\uFFFDП");
  EXPECT_EQ(to_utf8_lossy("/home/ok"), "/home/ok");
  // Each bad byte becomes one U+FFFD of three bytes, and NULs pass through: 3+2+2+3 gives the
  // 10-byte expected string.
  EXPECT_EQ(to_utf8_lossy(std::string("\xFF\0\0\xD0\x9F\xD0", 6)),
            std::string("\uFFFD\0\0П\uFFFD", 10));
}

TEST(OsError, SystemMessageWithItsCode) {
  // The system's message, followed by the code in parentheses.
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(21), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace velmora
