/*
 * Tests deep-link handling at four levels. parse_absolute_url finds the scheme and normalised
 * form, and deep_link_in picks a link out of program arguments. deep_link_schemes reads the
 * schemes from the configuration, and the deep-link plugin runs inside an app built by
 * make_test_app. In that app a forwarded link is emitted to a listening RecordingPage and kept as
 * the current link. get_current calls the plugin's handler directly to read what it holds.
 */
#include "shell/plugins/deep_link.hpp"

#include <gtest/gtest.h>

#include "shell/launch/deep_link_url.hpp"
#include "unit/deep_link_app.hpp"

namespace velmora {
namespace {

using shell::Json;
using testing::make_test_app;
using testing::RecordingPage;

// The only scheme treated as a deep link in the argument tests.
const std::vector<std::string> kVelm = {"velm"};

TEST(DeepLinkUrl, AbsoluteUrlsAndTheirNormalisedForm) {
  struct Case {
    const char* text;
    const char* scheme;  // nullptr: not an absolute URL
    const char* normalized;
  };
  // The cases show the rules. The scheme is lowercased, while the host and path keep their case. A
  // space becomes %20, while %26 and | stay as they are. Surrounding whitespace is trimmed.
  // "velm:" with nothing after it still counts as absolute. A leading digit, a port above 65535, a
  // plain path and an empty text are all rejected.
  const Case cases[] = {
      {"velm://anime?id=5", "velm", "velm://anime?id=5"},
      {"VELM://Anime?id=5#top", "velm", "velm://Anime?id=5#top"},
      {"velm://auth?access=a%26b&refresh=c d", "velm", "velm://auth?access=a%26b&refresh=c%20d"},
      {"velm://auth?a=1|2", "velm", "velm://auth?a=1|2"},
      {" velm://profile?username=x\t ", "velm", "velm://profile?username=x"},
      {"https://example.com/a", "https", "https://example.com/a"},
      {"velm:", "velm", "velm:"},
      {"/opt/velmora/velmora", nullptr, nullptr},
      {"not a url", nullptr, nullptr},
      {"1velm://x", nullptr, nullptr},
      {"velm://host:99999/", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto url = shell::parse_absolute_url(c.text);
    if (!c.scheme) {
      EXPECT_FALSE(url) << c.text;
      continue;
    }
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->normalized, c.normalized) << c.text;
  }
}

TEST(DeepLink, OnlyThePathAndOneUrlOfAConfiguredSchemeIsALink) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> link;
  };
  // A link is found only when there are exactly two arguments: the program path, then one URL
  // whose scheme is configured, compared without regard to case. A link in position zero, a second
  // link, a relative text or another scheme all give nullopt.
  const Case cases[] = {
      {{"/opt/velmora/velmora", "velm://anime?id=5"}, "velm://anime?id=5"},
      {{"/opt/velmora/velmora", "Velm://auth?access=x&refresh=y"},
       "velm://auth?access=x&refresh=y"},
      {{"/opt/velmora/velmora"}, std::nullopt},
      {{"/opt/velmora/velmora", "velm://anime?id=5", "velm://anime?id=6"}, std::nullopt},
      {{"/opt/velmora/velmora", "anime?id=5"}, std::nullopt},
      {{"/opt/velmora/velmora", "https://example.com/anime?id=5"}, std::nullopt},
      {{"velm://anime?id=5"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The streamed text names the second argument, so a failing case can be picked out.
    EXPECT_EQ(shell::deep_link_in(c.arguments, kVelm), c.link)
        << (c.arguments.size() > 1 ? c.arguments[1] : "");
  }
}

TEST(DeepLink, SchemesComeFromTheDesktopEntry) {
  shell::ShellConfiguration configuration;
  EXPECT_TRUE(shell::deep_link_schemes(configuration).empty());
  // The entry 3 is not a string and is skipped, and "VeLm2" comes back lowercased.
  configuration.plugins["deep-link"] = {{"desktop", {{"schemes", {"velm", "VeLm2", 3}}}}};
  EXPECT_EQ(shell::deep_link_schemes(configuration), (std::vector<std::string>{"velm", "velm2"}));
  // "desktop" must be an object holding "schemes"; a plain string there yields no schemes.
  configuration.plugins["deep-link"] = {{"desktop", "velm"}};
  EXPECT_TRUE(shell::deep_link_schemes(configuration).empty());
}

TEST(DeepLink, ForwardedLinkIsRecordedAndEmittedAsAOneElementList) {
  auto app = make_test_app();
  RecordingPage page;
  testing::listen_for_deep_links(*app, page, 41);
  ASSERT_TRUE(
      shell::forward_deep_link_arguments(*app, {"/opt/velmora/velmora", "velm://anime?id=5"}));
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0].first, 41);
  EXPECT_EQ(testing::deep_link_payloads(page),
            (std::vector<Json>{Json::array({"velm://anime?id=5"})}));
  auto* service = shell::lookup_deep_link_service(*app);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->current_links(), (std::vector<std::string>{"velm://anime?id=5"}));
}

TEST(DeepLink, ArgumentsThatAreNoLinkEmitNothingAndKeepTheLastLink) {
  auto app = make_test_app();
  RecordingPage page;
  testing::listen_for_deep_links(*app, page, 1);
  shell::forward_deep_link_arguments(*app, {"/opt/velmora/velmora", "velm://profile?username=a"});
  // This argument and the two-link list after it are not deep links, so neither emits an event,
  // and the stored link stays the first one.
  shell::forward_deep_link_arguments(*app, {"/opt/velmora/velmora", "https://example.com"});
  shell::forward_deep_link_arguments(*app, {"/opt/velmora/velmora", "velm://a", "velm://b"});
  EXPECT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(shell::lookup_deep_link_service(*app)->current_links(),
            (std::vector<std::string>{"velm://profile?username=a"}));
}

TEST(DeepLink, WithoutThePluginNothingIsForwarded) {
  auto app = make_test_app({.with_deep_link = false});
  EXPECT_EQ(shell::lookup_deep_link_service(*app), nullptr);
  // Without the plugin there is no service to record the link, and the call reports false.
  EXPECT_FALSE(shell::forward_deep_link_arguments(*app, {"/opt/velmora/velmora", "velm://x"}));
}

// Answers "plugin:deep-link|get_current" through the plugin itself.
Json get_current(shell::App& app) {
  // The sentinel is returned if the reply route never runs, so the EXPECT in a caller shows a
  // missing reply.
  Json answer = "unanswered";
  shell::CommandInvocation call;
  call.command = "get_current";
  call.reply = shell::ReplyRoute([&](shell::CommandReply reply) {
    EXPECT_TRUE(reply.ok);
    answer = reply.value;
  });
  // The reply is captured by reference and read as soon as handle returns, so it must arrive
  // before handle returns.
  EXPECT_TRUE(app.find_plugin("deep-link")->handle(app, call));
  return answer;
}

TEST(DeepLink, TheProgramsOwnLinkIsRecordedAtInitialisation) {
  auto app = make_test_app({.arguments = {"/opt/velmora/velmora", "velm://anime?id=9"}});
  // Before initialize_plugins the program's own arguments have not been examined yet, so no link
  // is recorded.
  EXPECT_EQ(get_current(*app), Json(nullptr));
  ASSERT_TRUE(app->initialize_plugins());
  EXPECT_EQ(get_current(*app), Json::array({"velm://anime?id=9"}));
}

TEST(DeepLink, GetCurrentIsNullWithoutALinkAndOtherCommandsAreUnknown) {
  auto app = make_test_app({.arguments = {"/opt/velmora/velmora", "--verbose"}});
  ASSERT_TRUE(app->initialize_plugins());
  EXPECT_EQ(get_current(*app), Json(nullptr));
  shell::CommandInvocation call;
  call.command = "register";
  // handle returns false for a command the plugin does not know, leaving the reply to the shell.
  EXPECT_FALSE(app->find_plugin("deep-link")->handle(*app, call));
}

}  // namespace
}  // namespace velmora
