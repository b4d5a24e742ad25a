#include "src/lib/second_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "unit/deep_link_app.hpp"

namespace velmora {
namespace {

using shell::Json;
using testing::make_test_app;
using testing::RecordingPage;

TEST(SecondInstanceLine, ListFormQuotesEscapesAndCutsUrls) {
  struct Case {
    std::vector<std::string> arguments;
    const char* list;
  };
  const Case cases[] = {
      {{}, "[]"},
      {{"/opt/velmora/velmora"}, R"(["/opt/velmora/velmora"])"},
      {{"/opt/velmora/velmora", "velm://anime?id=5"},
       R"(["/opt/velmora/velmora", "velm://anime"])"},
      {{"velm://auth#x?access=secret"}, R"(["velm://auth"])"},
      {{"velm://auth?access=t0k3n&refresh=r3fr3sh"}, R"(["velm://auth"])"},
      {{"C:\\Program Files\\velmora.exe"}, R"(["C:\\Program Files\\velmora.exe"])"},
      {{"say \"hi\"\there\r\n"}, R"(["say \"hi\"\there\r\n"])"},
      {{std::string("a\0b", 3)}, R"(["a\0b"])"},
      {{"\x1b[0m\x7f"}, R"(["\u{1b}[0m\u{7f}"])"},
      {{"no\u00a0break\u200bzero\u2028"}, R"(["no\u{a0}break\u{200b}zero\u{2028}"])"},
      {{"Аниме ☆ 'single' ?query"}, R"(["Аниме ☆ 'single' ?query"])"},
      {{"bad\xff"}, "[\"bad\xEF\xBF\xBD\"]"},
      {{"a|b", "c"}, R"(["a|b", "c"])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(second_instance_argument_list(c.arguments), c.list);
  }
}

TEST(SecondInstanceLine, HasTheTwoFixedTextsAndALineFeed) {
  EXPECT_EQ(second_instance_line({"/opt/velmora/velmora", "velm://anime?id=5"}),
            "A new app instance was opened with [\"/opt/velmora/velmora\", \"velm://anime\"] and "
            "the deep link event was already triggered\n");
}

// A pipe standing in for standard output.
struct Output {
  int ends[2] = {-1, -1};
  Output() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Output() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  std::string read_all() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }
};

TEST(OnSecondInstance, ForwardsTheLinkThenPrintsTheLine) {
  auto app = make_test_app();
  RecordingPage page;
  testing::listen_for_deep_links(*app, page, 3);
  Output out;
  std::vector<std::string> arguments = {"/opt/velmora/velmora", "velm://anime?id=5"};
  report_second_instance(*app, arguments, out.ends[1]);
  EXPECT_EQ(testing::deep_link_payloads(page),
            (std::vector<Json>{Json::array({"velm://anime?id=5"})}));
  EXPECT_EQ(out.read_all(), second_instance_line(arguments));
}

TEST(OnSecondInstance, PrintsTheLineWithoutADeepLinkPlugin) {
  auto app = make_test_app({.with_deep_link = false});
  Output out;
  report_second_instance(*app, {"/opt/velmora/velmora", "velm://anime?id=5"}, out.ends[1]);
  EXPECT_EQ(out.read_all(), second_instance_line({"/opt/velmora/velmora", "velm://anime?id=5"}));
}

TEST(OnSecondInstance, AMissingOrClosedOutputDropsTheLineQuietly) {
  auto app = make_test_app();
  RecordingPage page;
  testing::listen_for_deep_links(*app, page, 3);
  Output gone;
  ::close(gone.ends[0]);  // no reader: a write would raise SIGPIPE
  gone.ends[0] = -1;
  report_second_instance(*app, {"/opt/velmora/velmora", "velm://a"}, gone.ends[1]);
  report_second_instance(*app, {"/opt/velmora/velmora", "velm://b"}, -1);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  EXPECT_EQ(testing::deep_link_payloads(page).size(), 2u);  // the links still went through
}

}  // namespace
}  // namespace velmora
