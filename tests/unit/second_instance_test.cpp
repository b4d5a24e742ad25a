#include "src/lib/second_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/base/line_output.hpp"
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
  shell::LineOutput line(out.ends[1]);
  report_second_instance(*app, arguments, line);
  EXPECT_EQ(testing::deep_link_payloads(page),
            (std::vector<Json>{Json::array({"velm://anime?id=5"})}));
  EXPECT_EQ(out.read_all(), second_instance_line(arguments));
}

TEST(OnSecondInstance, PrintsTheLineWithoutADeepLinkPlugin) {
  auto app = make_test_app({.with_deep_link = false});
  Output out;
  shell::LineOutput line(out.ends[1]);
  report_second_instance(*app, {"/opt/velmora/velmora", "velm://anime?id=5"}, line);
  EXPECT_EQ(out.read_all(), second_instance_line({"/opt/velmora/velmora", "velm://anime?id=5"}));
}

TEST(OnSecondInstance, AMissingOrClosedOutputDropsTheLineQuietly) {
  auto app = make_test_app();
  RecordingPage page;
  testing::listen_for_deep_links(*app, page, 3);
  Output gone;
  ::close(gone.ends[0]);  // no reader: a write would raise SIGPIPE
  gone.ends[0] = -1;
  shell::LineOutput closed(gone.ends[1]), missing(-1);
  report_second_instance(*app, {"/opt/velmora/velmora", "velm://a"}, closed);
  report_second_instance(*app, {"/opt/velmora/velmora", "velm://b"}, missing);
  EXPECT_EQ(closed.queued(), 0u);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  EXPECT_EQ(testing::deep_link_payloads(page).size(), 2u);  // the links still went through
}

// Standard output as a pipe that nobody reads any more: full, and blocking for a writer.
struct FullPipe : Output {
  std::size_t filler = 0;
  FullPipe() {
    const std::string block(4096, '.');
    for (ssize_t n; (n = ::write(ends[1], block.data(), block.size())) > 0;) filler += n;
    // The writer's end blocks again, as standard output does.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
  }
};

// The hand-over runs on the main loop: a full standard output must neither hold it there nor
// cost the line, which goes out whole once the reader takes the pipe's content.
TEST(OnSecondInstance, AFullStandardOutputHoldsTheLineWithoutBlocking) {
  auto app = make_test_app();
  RecordingPage page;
  testing::listen_for_deep_links(*app, page, 3);
  FullPipe out;
  ASSERT_GT(out.filler, 0u);
  shell::LineOutput line(out.ends[1]);
  const std::vector<std::string> first = {"/opt/velmora/velmora", "velm://anime?id=5"};
  const std::vector<std::string> second = {"/opt/velmora/velmora", "velm://anime?id=6"};
  report_second_instance(*app, first, line);  // blocked here before
  report_second_instance(*app, second, line);
  EXPECT_EQ(testing::deep_link_payloads(page).size(), 2u);
  EXPECT_GT(line.queued(), 0u);
  EXPECT_EQ((::fcntl(out.ends[1], F_GETFL) & O_NONBLOCK), 0) << "the descriptor's mode is kept";

  std::string got = out.read_all();
  EXPECT_EQ(got.size(), out.filler);
  while (line.queued() > 0) g_main_context_iteration(nullptr, TRUE);
  got += out.read_all();
  EXPECT_EQ(got.substr(out.filler), second_instance_line(first) + second_instance_line(second));
}

// While the pipe stays full the queue is bounded: lines that do not fit are dropped whole, and
// what goes out later is whole lines in their order.
TEST(OnSecondInstance, LinesBeyondTheQueuesLimitAreDroppedWhole) {
  auto app = make_test_app({.with_deep_link = false});
  FullPipe out;
  const std::vector<std::string> arguments = {"/opt/velmora/velmora", "velm://anime"};
  const std::string one = second_instance_line(arguments);
  shell::LineOutput line(out.ends[1], 2 * one.size() + one.size() / 2);
  for (int i = 0; i < 5; ++i) report_second_instance(*app, arguments, line);
  EXPECT_EQ(line.queued(), 2 * one.size());
  out.read_all();
  while (line.queued() > 0) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(out.read_all(), one + one);
}

}  // namespace
}  // namespace velmora
