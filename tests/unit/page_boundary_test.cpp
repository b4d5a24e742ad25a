// The page boundary's rules: which documents are ours, when the top frame holds one, and the
// bridge reading the page's texts whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gtk/page_message.hpp"
#include "shell/page/page_origin.hpp"
#include "shell/page/top_page.hpp"

namespace {

// The table fixes the origin check as exact. A document counts as ours only with this scheme, the
// host localhost and a path, even a bare "/". A query and a fragment are allowed. A missing path,
// a longer or suffixed host, a port, user info, another scheme, the origin appearing only inside a
// data URI's content, and the empty text are all refused.
TEST(PageOrigin, OnlyDocumentsOfOurOriginAreOurs) {
  struct Case {
    const char* uri;
    bool ours;
  };
  const Case cases[] = {
      {"velmora://localhost/index.html", true},
      {"velmora://localhost/", true},
      {"velmora://localhost/index.html?x=1#top", true},
      {"velmora://localhost", false},
      {"velmora://localhost.example.com/index.html", false},
      {"velmora://localhostx/index.html", false},
      {"velmora://localhost:8080/index.html", false},
      {"velmora://user@localhost/index.html", false},
      {"http://localhost/index.html", false},
      {"https://127.0.0.1:27809/serial/5114/", false},
      {"about:blank", false},
      {"data:text/html,<p>velmora://localhost/</p>", false},
      {"", false},
  };
  // Streaming the URI names the failing row, since an EXPECT_EQ inside a loop would otherwise show
  // only the two booleans.
  for (const auto& c : cases) EXPECT_EQ(shell::is_own_page(c.uri), c.ours) << c.uri;
  // own_page_uri builds a document of our origin from a path, and its result matches a row the
  // table accepts, so the two functions agree.
  EXPECT_EQ(shell::own_page_uri("index.html"), "velmora://localhost/index.html");
}

// Only the last commit decides. A foreign commit or an empty URI after ours clears it, one of ours
// after a foreign one sets it again, and a repeated commit of ours keeps it. With no commit at
// all, the top frame holds nothing of ours.
TEST(TopPage, HoldsOurPageOnlyAfterOneOfOursCommittedLast) {
  struct Case {
    std::vector<const char*> commits;
    bool ours;
  };
  const Case cases[] = {
      {{}, false},
      {{"velmora://localhost/index.html"}, true},
      {{"velmora://localhost/index.html", "http://127.0.0.1:9/foreign.html"}, false},
      {{"velmora://localhost/index.html", "about:blank"}, false},
      {{"http://127.0.0.1:9/foreign.html", "velmora://localhost/index.html"}, true},
      {{"velmora://localhost/index.html", "velmora://localhost/index.html"}, true},
      {{"velmora://localhost/index.html", ""}, false},
  };
  for (const auto& c : cases) {
    // A fresh TopPage for each row keeps one sequence's last commit from leaking into the next.
    shell::TopPage top;
    // trail gathers the commits in order, so a failure message shows the whole sequence that led
    // to it.
    std::string trail;
    for (const char* uri : c.commits) {
      top.committed(uri);
      trail += std::string(uri) + " ";
    }
    EXPECT_EQ(top.ours(), c.ours) << "after " << trail;
  }
}

// Each test gets its own JavaScriptCore context, made in SetUp and released in TearDown, so values
// evaluated in one test cannot outlive it.
class PageMessage : public ::testing::Test {
 protected:
  void SetUp() override { context_ = jsc_context_new(); }
  void TearDown() override { g_object_unref(context_); }

  // The length -1 makes jsc_context_evaluate read the script up to its NUL. The caller owns the
  // returned value, which is why every test unrefs it after use.
  JSCValue* evaluate(const char* script) { return jsc_context_evaluate(context_, script, -1); }

  JSCContext* context_ = nullptr;
};

// text_property must hand over the property's whole UTF-8 text, NULs and what follows them
// included, so "read_json\0../x" can never pass as the shorter "read_json". A property that is not
// a string, or is absent, gives the empty text.
TEST_F(PageMessage, TextsCrossWholeWithTheirNulCharacters) {
  struct Case {
    const char* script;
    // A std::string built from an s-literal keeps embedded NULs that a const char* would cut off
    // at the first one.
    std::string expected;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {R"(({ cmd: "read_json\u0000" }))", "read_json\0"s},
      {R"(({ cmd: "read_json\u0000../x" }))", "read_json\0../x"s},
      {R"(({ cmd: "plugin:app|version\u0000" }))", "plugin:app|version\0"s},
      {R"(({ cmd: "\u0000" }))", "\0"s},
      {R"(({ cmd: "чтение\u0000ё" }))", "чтение\0ё"s},
      {R"(({ cmd: "read_json" }))", "read_json"s},
      {R"(({ cmd: "" }))", ""s},
      {R"(({ cmd: 5 }))", ""s},
      {R"(({}))", ""s},
  };
  for (const auto& c : cases) {
    JSCValue* message = evaluate(c.script);
    EXPECT_EQ(shell::text_property(message, "cmd"), c.expected) << c.script;
    g_object_unref(message);
  }
}

// The script builds a call text: secret, stringified arguments and command, joined by line breaks.
// The parser must keep a NUL inside both a key and a value, which is why the expected Json is made
// from s-literals.
TEST_F(PageMessage, ArgumentsKeepNulCharactersInKeysAndTexts) {
  JSCValue* value =
      evaluate(R"("5ec2\n" + JSON.stringify({ "a\u0000b": "x\u0000y" }) + "\nwrite_json")");
  auto payload = shell::payload_of(shell::read_page_message(value));
  g_object_unref(value);
  // ASSERT stops the test before a failed payload is dereferenced and prints its error.
  ASSERT_TRUE(payload) << payload.error();
  // get_if gives nullptr if the payload holds bytes rather than JSON, and the next assertion
  // catches that.
  const auto* json = std::get_if<shell::Json>(&payload.value());
  ASSERT_NE(json, nullptr);
  using namespace std::string_literals;
  EXPECT_EQ(*json, shell::Json({{"a\0b"s, "x\0y"s}}));
}

// A text cut inside a surrogate pair (a title cut in the middle of an emoji) is still a text:
// JSON.stringify writes the lone half as an escape the parser refuses, and it crosses as U+FFFD.
TEST_F(PageMessage, LoneSurrogatesCrossAsReplacementCharacters) {
  struct Case {
    const char* args;  // a script giving the arguments object
    shell::Json expected;
  };
  const Case cases[] = {
      {R"({ stateText: "1 серия (\ud83d" })", {{"stateText", "1 серия (\uFFFD"}}},
      {R"({ stateText: "\ude00 end" })", {{"stateText", "\uFFFD end"}}},
      {R"({ a: "\ud83d\ud83d\ude00" })", {{"a", "\uFFFD\U0001F600"}}},
      {R"({ "\udc00": "\ud83d" })", {{"\uFFFD", "\uFFFD"}}},
      {R"({ a: "\\ud83d" })", {{"a", "\\ud83d"}}},  // an escaped backslash, not an escape
      {R"({ a: "\u00e9\ud83d\ude00" })", {{"a", "\u00e9\U0001F600"}}},
  };
  for (const auto& c : cases) {
    // This is the same call-text form read_page_message splits at its first two line breaks.
    std::string script =
        std::string("\"5ec2\\n\" + JSON.stringify(") + c.args + ") + \"\\nupdate_rich_presence\"";
    JSCValue* value = evaluate(script.c_str());
    auto payload = shell::payload_of(shell::read_page_message(value));
    g_object_unref(value);
    ASSERT_TRUE(payload) << c.args << ": " << payload.error();
    // std::get throws if the payload is bytes rather than JSON, which fails the row.
    EXPECT_EQ(std::get<shell::Json>(payload.value()), c.expected) << c.args;
  }
}

// Arguments that are not JSON at all are answered as such, not as a key that is missing.
TEST_F(PageMessage, ArgumentsThatAreNotJsonGiveTheirOwnError) {
  // The four inputs are a cut-off object, the word undefined, a string left unterminated after a
  // lone-surrogate escape, and the empty text. Each must bring the invalid-JSON error.
  for (const char* args : {R"({"a":)", "undefined", R"({"a": "\ud83d})", ""}) {
    // The message is built directly as an aggregate with the arguments text third and no bytes, so
    // payload_of is tested without read_page_message.
    auto payload = shell::payload_of({"5ec2", "read_json", args, {}});
    ASSERT_FALSE(payload) << args;
    // Only the prefix is pinned, leaving the parser's own detail inside the parentheses free.
    EXPECT_TRUE(payload.error().starts_with("IPC call refused: its arguments are not valid JSON ("))
        << payload.error();
  }
}

// "{}", what a call without arguments sends, skips the parser; it must still give an empty
// object, as any spelling of one does.
TEST_F(PageMessage, EmptyArgumentsGiveAnEmptyObject) {
  // " {}" and "{ }" are not the exact text "{}", so they go through the parser. The test holds
  // both routes to the same empty object.
  for (const char* args : {"{}", " {}", "{ }"}) {
    auto payload = shell::payload_of({"5ec2", "plugin:app|version", args, {}});
    ASSERT_TRUE(payload) << args << ": " << payload.error();
    EXPECT_EQ(std::get<shell::Json>(payload.value()), shell::Json::object()) << args;
  }
}

// Only the first two line breaks split, so a command may itself hold "\n" and NUL, and a trailing
// break gives an empty command. With fewer than two breaks, or a value that is not a text, every
// field stays empty. The object form fills secret and command but leaves args_text empty.
TEST_F(PageMessage, CallTextsSplitAtTheirFirstTwoLineBreaks) {
  struct Case {
    const char* script;
    std::string secret, args, command;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {R"("5ec2\n{}\nplugin:app|version")", "5ec2", "{}", "plugin:app|version"},
      {R"("5ec2\n{\"a\":1}\nodd\nname\u0000")", "5ec2", R"({"a":1})", "odd\nname\0"s},
      {R"("5ec2\n{}\n")", "5ec2", "{}", ""},
      // Not a call text: nothing is read, so no secret matches.
      {R"("5ec2\n{}")", "", "", ""},
      {R"("plugin:app|version")", "", "", ""},
      {R"(7)", "", "", ""},
      {R"(null)", "", "", ""},
      // The object form: secret and command, the arguments only as bytes.
      {R"(({ secret: "5ec2", cmd: "read_json", args: "{}" }))", "5ec2", "", "read_json"},
  };
  for (const auto& c : cases) {
    JSCValue* value = evaluate(c.script);
    auto message = shell::read_page_message(value);
    g_object_unref(value);
    EXPECT_EQ(message.secret, c.secret) << c.script;
    EXPECT_EQ(message.args_text, c.args) << c.script;
    EXPECT_EQ(message.command, c.command) << c.script;
    // No row carries bytes, so bytes must stay unset whichever form was read.
    EXPECT_FALSE(message.bytes) << c.script;
  }
}

// Each number in the array becomes one uint8, and 0 and 255 check both ends of that range.
TEST_F(PageMessage, BytesComeAsTheirNumbers) {
  JSCValue* value = evaluate(R"(({ secret: "5ec2", cmd: "upload", bytes: [0, 7, 255] }))");
  auto message = shell::read_page_message(value);
  g_object_unref(value);
  EXPECT_EQ(message.command, "upload");
  // Moved into payload_of, a message with bytes gives the byte-vector alternative of the payload
  // instead of JSON.
  auto payload = shell::payload_of(std::move(message));
  ASSERT_TRUE(payload);
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&payload.value());
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 7, 255}));
}

}  // namespace
