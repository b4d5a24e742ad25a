// The one GET client: which head the caller sees, and how each way a transfer ends is reported.
#include "shell/net/http_get.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/net/http_proxy.hpp"
#include "unit/connect_proxy.hpp"
#include "unit/desktop_proxy.hpp"
#include "unit/loopback_server.hpp"

// libcurl tunnels an https URL through a proxy with CONNECT but sends a plain http one as a
// proxied GET. The test servers speak plain http, so every transfer in this test program is told
// to tunnel: that takes the https path through a proxy without a certificate, and changes nothing
// where no proxy is set.
extern "C" CURLcode curl_easy_perform(CURL* easy) {
  using Perform = CURLcode (*)(CURL*);
  static const auto real = reinterpret_cast<Perform>(dlsym(RTLD_NEXT, "curl_easy_perform"));
  curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
  return real(easy);
}

namespace shell::http {
namespace {

using End = Outcome::End;
using velmora::testing::Responder;

class HttpGet : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("/body", [](Responder& r) { r.respond(200, "0123456789"); });
    server.route("/moved", [](Responder& r) { r.redirect("/hop", 301); });
    server.route("/hop", [](Responder& r) { r.redirect("/body", 307); });
    server.route("/loop", [](Responder& r) { r.redirect("/loop"); });
    server.route("/missing", [](Responder& r) { r.respond(404, "not here"); });
    server.route("/nothing", [](Responder& r) { r.head(204, 0); });
    server.route("/short", [](Responder& r) {
      r.head(200, 10);
      r.write("01234");
    });
    // A redirect status without a Location is the answer, not a hop.
    server.route("/no-location", [](Responder& r) { r.respond(302, "stay"); });
    server.start();
  }

  velmora::testing::LoopbackServer server;
};

struct Case {
  const char* path;
  bool stop_at_error_head;
  bool refuse_body;
  End end;
  long status;  // of the head handed over; 0: none
  std::optional<std::uint64_t> length;
  const char* body;
  const char* last_path;
};

TEST_F(HttpGet, HandsOverTheFinalHeadOnceAndReportsHowTheTransferEnded) {
  const Case cases[] = {
      {"/moved", false, false, End::kComplete, 200, 10, "0123456789", "/body"},
      {"/no-location", false, false, End::kComplete, 302, 4, "stay", "/no-location"},
      {"/missing", false, false, End::kComplete, 404, 8, "not here", "/missing"},
      {"/missing", true, false, End::kStoppedAtHead, 404, 8, "", "/missing"},
      {"/body", false, true, End::kStoppedInBody, 200, 10, "", "/body"},
      {"/short", false, false, End::kBodyCutShort, 200, 10, "01234", "/short"},
      {"/loop", false, false, End::kTooManyRedirects, 0, std::nullopt, "", "/loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.stop_at_error_head ? " stopping at an error head" : ""));
    int heads = 0;
    std::string body;
    Handlers handlers{
        .on_head =
            [&](const Head& head) {
              ++heads;
              EXPECT_EQ(head.status, c.status);
              EXPECT_EQ(head.content_length, c.length);
              return !(c.stop_at_error_head && head.status >= 400);
            },
        .on_body =
            [&](std::span<const std::uint8_t> piece) {
              if (c.refuse_body) return false;
              body.append(piece.begin(), piece.end());
              return true;
            },
    };
    Outcome outcome = get({.url = server.url(c.path), .max_redirects = 2}, handlers);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(heads, c.status ? 1 : 0);
    EXPECT_EQ(outcome.head.has_value(), c.status != 0);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(outcome.body_bytes, body.size());
    EXPECT_EQ(outcome.effective_url, server.url(c.last_path));
    EXPECT_EQ(outcome.error.empty(), c.end == End::kComplete) << outcome.error;
  }
}

TEST_F(HttpGet, BehindATunnellingProxyTheServersHeadIsHandedOver) {
  velmora::testing::ConnectProxy proxy;
  velmora::testing::ProxyEnvironment environment(proxy.url());
  const struct {
    const char* path;
    long status;
    const char* body;
  } cases[] = {
      {"/missing", 404, "not here"},
      {"/nothing", 204, ""},
      {"/body", 200, "0123456789"},
      {"/moved", 200, "0123456789"},  // two hops, each through a tunnel of its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<long> heads;
    std::string body;
    Handlers handlers{
        .on_head =
            [&](const Head& head) {
              heads.push_back(head.status);
              return true;
            },
        .on_body =
            [&](std::span<const std::uint8_t> piece) {
              body.append(piece.begin(), piece.end());
              return true;
            },
    };
    Outcome outcome = get({.url = server.url(c.path)}, handlers);
    EXPECT_EQ(outcome.end, End::kComplete) << outcome.error;
    EXPECT_EQ(heads, std::vector<long>{c.status});
    EXPECT_EQ(body, c.body);
  }
  EXPECT_EQ(proxy.tunnels(), 6);
}

// A proxy set in the desktop's settings carries the transfer when no variable names one; a
// variable, as it always has, decides over the desktop, and its exemptions hold.
TEST_F(HttpGet, TheDesktopsProxyIsUsedUnlessTheEnvironmentNamesOne) {
  velmora::testing::ConnectProxy desktop;
  velmora::testing::ConnectProxy variable;
  auto fetch = [&] {
    Outcome outcome = get({.url = server.url("/moved")}, {});
    EXPECT_EQ(outcome.end, End::kComplete) << outcome.error;
  };
  {
    velmora::testing::ProxyEnvironment no_variables;
    fetch();
    EXPECT_EQ(desktop.tunnels(), 0);  // the desktop's "no proxy": direct
    velmora::testing::DesktopProxy settings(desktop.url());
    fetch();
    EXPECT_EQ(desktop.tunnels(), 3);  // each hop through the desktop's proxy
  }
  {
    // A proxy libcurl cannot speak is not gone around.
    velmora::testing::ProxyEnvironment no_variables;
    velmora::testing::DesktopProxy settings(std::vector<std::string>{"ftp://127.0.0.1:21"});
    Outcome outcome = get({.url = server.url("/body")}, {});
    EXPECT_EQ(outcome.end, End::kFailed);
    EXPECT_EQ(outcome.error,
              "the desktop's proxy settings name no proxy this program can use (ftp)");
    EXPECT_FALSE(outcome.head);
  }
  {
    velmora::testing::DesktopProxy settings(desktop.url());
    velmora::testing::ProxyEnvironment environment(variable.url());
    fetch();
    EXPECT_EQ(variable.tunnels(), 3);
    ::setenv("no_proxy", "127.0.0.1", 1);
    fetch();
  }
  EXPECT_EQ(variable.tunnels(), 3);
  EXPECT_EQ(desktop.tunnels(), 3);
}

TEST(HttpProxyAnswers, TheFirstAnswerLibcurlSpeaksIsTaken) {
  const struct {
    std::vector<std::string> answers;
    const char* proxy;  // nullptr: the transfer fails
  } cases[] = {
      {{"direct://"}, ""},
      {{"http://proxy.lan:3128"}, "http://proxy.lan:3128"},
      {{"HTTPS://user:secret@proxy.lan:443"}, "https://user:secret@proxy.lan:443"},
      {{"socks5://s.lan:1080", "socks4a://s.lan:1080", "socks4://s.lan:1080"},
       "socks5h://s.lan:1080"},
      {{"socks://s.lan:1080"}, "socks5h://s.lan:1080"},
      {{"socks4a://s.lan:1080"}, "socks4a://s.lan:1080"},
      {{"socks4://s.lan:1080"}, "socks4://s.lan:1080"},
      {{"ftp://f.lan:21", "http://proxy.lan:3128"}, "http://proxy.lan:3128"},
      {{"ftp://f.lan:21", "direct://"}, ""},
      {{"ftp://user:secret@f.lan:21", "use-proxy:"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.empty() ? std::string("no answer") : c.answers.front());
    auto proxy = curl_proxy_from(c.answers);
    if (c.proxy) {
      ASSERT_TRUE(proxy) << proxy.error();
      EXPECT_EQ(proxy.value(), c.proxy);
    } else {
      ASSERT_FALSE(proxy);
      EXPECT_EQ(proxy.error().find("secret"), std::string::npos) << proxy.error();
    }
  }
  EXPECT_EQ(curl_proxy_from({"ftp://user:secret@f.lan:21", "use-proxy:"}).error(),
            "the desktop's proxy settings name no proxy this program can use (ftp, use-proxy)");
}

// An exception from a handler must not unwind through libcurl: it ends the transfer and comes out
// of the call, and the next transfer works.
TEST_F(HttpGet, WhatAHandlerThrowsComesOutOfTheCall) {
  Handlers throwing{.on_body = [](std::span<const std::uint8_t>) -> bool {
    throw std::length_error("too much");
  }};
  EXPECT_THROW(get({.url = server.url("/body")}, throwing), std::length_error);
  Handlers heads{.on_head = [](const Head&) -> bool { throw std::bad_alloc(); }};
  EXPECT_THROW(get({.url = server.url("/body")}, heads), std::bad_alloc);
  EXPECT_EQ(get({.url = server.url("/body")}, {}).end, End::kComplete);
}

TEST(HttpGetWithoutServer, RefusedConnectionIsAFailureWithoutAHead) {
  std::string url;
  {
    velmora::testing::LoopbackServer closed;
    url = closed.url("/");
  }
  Outcome outcome = get({.url = url}, {});
  EXPECT_EQ(outcome.end, End::kFailed);
  EXPECT_FALSE(outcome.head);
  EXPECT_FALSE(outcome.error.empty());
}

TEST(HttpGetWithoutServer, OnlyWebSchemesAreSpoken) {
  Outcome outcome = get({.url = "file:///etc/hostname"}, {});
  EXPECT_EQ(outcome.end, End::kFailed);
  EXPECT_FALSE(outcome.head);
}

}  // namespace
}  // namespace shell::http
