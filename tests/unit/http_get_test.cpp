// The one GET client: which head the caller sees, and how each way a transfer ends is reported.
#include "shell/plugins/http_get.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "unit/loopback_server.hpp"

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
