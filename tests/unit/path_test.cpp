/*
 * Checks the path helpers and the plugin command layer above them. The PathOps tests call the
 * lexical functions in shell::paths directly and compare texts, with no disk access. The
 * PathPlugin fixture builds an App with a configured identifier plus the path plugin. Its call()
 * wraps a command and JSON arguments in a CommandInvocation whose reply route stores the answer,
 * so each test reads the reply as soon as handle returns. ScopedEnv swaps environment variables
 * for the folder lookups and restores them when it leaves scope.
 */
#include "shell/plugins/path.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "shell/app/app.hpp"

namespace {

using shell::Json;
namespace paths = shell::paths;

// Normalizing is purely textual. "." parts and repeated slashes drop out, and ".." cancels the
// part before it. A leading ".." of a relative path stays, ".." at the root stays at the root, and
// a trailing slash survives. For example, "../a/../../b" keeps the first "..", cancels "a" with
// the next one, and keeps the last: "../../b".
TEST(PathOps, NormalizeResolvesDotsLexically) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (auto [in, out] : std::vector<Case>{{"", "."},
                                          {".", "."},
                                          {"a/./b", "a/b"},
                                          {"a//b///c", "a/b/c"},
                                          {"a/b/..", "a"},
                                          {"a/b/../", "a/"},
                                          {"a/../..", ".."},
                                          {"../a/../../b", "../../b"},
                                          {"/..", "/"},
                                          {"/../a/./b/", "/a/b/"},
                                          {"//x", "/x"},
                                          {"/", "/"}}) {
    EXPECT_EQ(paths::normalize(in), out) << in;
  }
}

// join normalizes its result, so "a" then "../b" gives "b". An absolute part discards everything
// before it, empty parts vanish, and no parts gives ".". resolve joins onto the given working
// folder unless a part is absolute, and drops a trailing slash: "b", "../c/" on "/work" gives
// "/work/c".
TEST(PathOps, JoinAppendsWithTheSeparatorAndAnAbsolutePartStartsOver) {
  using V = std::vector<std::string>;
  EXPECT_EQ(paths::join(V{"/home/u/.local/share/net.velmora.papp", "frags", "ab12.ts"}),
            "/home/u/.local/share/net.velmora.papp/frags/ab12.ts");
  EXPECT_EQ(paths::join(V{"/data/", "frags/", "x.m3u8"}), "/data/frags/x.m3u8");
  EXPECT_EQ(paths::join(V{"a", "", "b"}), "a/b");
  EXPECT_EQ(paths::join(V{"a", "../b"}), "b");
  EXPECT_EQ(paths::join(V{"a", "/etc", "x"}), "/etc/x");
  EXPECT_EQ(paths::join(V{}), ".");
  EXPECT_EQ(paths::resolve(V{"b", "../c/"}, "/work"), "/work/c");
  EXPECT_EQ(paths::resolve(V{"/abs", "x"}, "/work"), "/abs/x");
  EXPECT_EQ(paths::resolve(V{}, "/work"), "/work");
}

// dirname and basename ignore a trailing slash. basename strips the given extension only if
// something remains before it. extname returns the text after the last dot of the last name,
// without the dot, and nothing for a leading-dot name, a trailing dot or a dot only in a folder
// name.
TEST(PathOps, DirnameBasenameExtnameAndIsAbsolute) {
  EXPECT_EQ(paths::dirname("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(paths::dirname("/a/b/"), "/a");
  EXPECT_EQ(paths::dirname("/a"), "/");
  EXPECT_EQ(paths::dirname("/"), "/");
  EXPECT_EQ(paths::dirname("a"), ".");
  EXPECT_EQ(paths::dirname("a//b"), "a");

  EXPECT_EQ(paths::basename("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(paths::basename("/a/b/"), "b");
  EXPECT_EQ(paths::basename("/"), "");
  EXPECT_EQ(paths::basename("/a/c.txt", ".txt"), "c");
  EXPECT_EQ(paths::basename("/a/.txt", ".txt"), ".txt");  // the whole name is not cut away

  EXPECT_EQ(paths::extname("/a/b.tar.gz"), "gz");
  EXPECT_EQ(paths::extname("/a/b."), "");
  EXPECT_EQ(paths::extname("/a/.profile"), "");
  EXPECT_EQ(paths::extname("/a.d/file"), "");

  EXPECT_TRUE(paths::is_absolute("/x"));
  EXPECT_FALSE(paths::is_absolute("x/y"));
  EXPECT_FALSE(paths::is_absolute(""));
}

// Sets (or, with nullptr, removes) one variable for the life of the object.
class ScopedEnv {
 public:
  // The earlier value is saved before the change, so the destructor can restore it, or unset the
  // variable if it had none.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the caller's pointer is kept, not a copy, so the name must outlive the object. The string
  // literals passed here do.
  const char* name_;
  std::optional<std::string> old_;
};

class PathPlugin : public testing::Test {
 protected:
  // The identifier set here is what resolve_directory appends under the data and config folders.
  void SetUp() override {
    shell::CompiledContext context;
    context.configuration.identifier = "net.velmora.papp";
    app_ = std::make_unique<shell::App>(shell::new_app_builder(), std::move(context),
                                        shell::LaunchInfo{});
    plugin_ = shell::make_path_plugin();
  }

  // The reply route writes into a local optional through a reference, so the plugin must reply
  // before call returns. If no reply comes, a "no reply" failure is returned instead.
  shell::CommandReply call(const std::string& command, Json args) {
    std::optional<shell::CommandReply> reply;
    shell::CommandInvocation c;
    c.command = command;
    c.payload = std::move(args);
    c.reply = shell::ReplyRoute([&](shell::CommandReply r) { reply = r; });
    // handle returns false for a command the plugin does not take, and every command passed
    // through call must be taken.
    EXPECT_TRUE(plugin_->handle(*app_, c)) << command;
    return reply.value_or(shell::CommandReply::failure("no reply"));
  }

  std::unique_ptr<shell::App> app_;
  std::unique_ptr<shell::Plugin> plugin_;
};

TEST_F(PathPlugin, CommandsReadTheirArgumentsAndAnswerTexts) {
  EXPECT_EQ(call("join", {{"paths", {"/d", "frags", "f.ts"}}}).value, "/d/frags/f.ts");
  EXPECT_EQ(call("normalize", {{"path", "a/./b/.."}}).value, "a");
  EXPECT_EQ(call("basename", {{"path", "/a/b.js"}, {"ext", ".js"}}).value, "b");
  EXPECT_EQ(call("is_absolute", {{"path", "/a"}}).value, true);
  EXPECT_EQ(call("resolve", {{"paths", {"/r", "x"}}}).value, "/r/x");

  // A list holding a number is refused with an error naming both the argument and the command. A
  // required path that is missing also fails.
  auto bad = call("join", {{"paths", {"a", 3}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `paths` for command `join`: expected a list of texts");
  EXPECT_FALSE(call("dirname", Json::object()).ok);

  // An unknown command is declined by handle returning false, not answered with a failure.
  shell::CommandInvocation unknown;
  unknown.command = "sep";
  EXPECT_FALSE(plugin_->handle(*app_, unknown));
}

// directory is accepted by name or by number. 14 gives the same folder as AppData, plus the
// optional path part. 2 gives the bare cache home. AppLog is a logs folder under the app's data
// folder.
TEST_F(PathPlugin, ResolveDirectoryFindsTheUsersFoldersByNameOrNumber) {
  auto root = std::filesystem::temp_directory_path() / "velmora-path-test";
  ScopedEnv data("XDG_DATA_HOME", (root / "data").c_str());
  ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (root / "config").c_str());
  EXPECT_EQ(call("resolve_directory", {{"directory", "AppData"}}).value,
            (root / "data" / "net.velmora.papp").string());
  EXPECT_EQ(call("resolve_directory", {{"directory", 14}, {"path", "frags"}}).value,
            (root / "data" / "net.velmora.papp" / "frags").string());
  EXPECT_EQ(call("resolve_directory", {{"directory", 2}}).value, (root / "cache").string());
  EXPECT_EQ(call("resolve_directory", {{"directory", "AppConfig"}}).value,
            (root / "config" / "net.velmora.papp").string());
  EXPECT_EQ(call("resolve_directory", {{"directory", "AppLog"}}).value,
            (root / "data" / "net.velmora.papp" / "logs").string());

  {
    // With XDG_RUNTIME_DIR unset, Runtime has no folder, and the call fails with "unknown path".
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    auto none = call("resolve_directory", {{"directory", "Runtime"}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.value, "unknown path");
  }

  // Numbers outside the accepted set, an unknown name and null are all refused.
  for (Json bad : {Json(0), Json(24), Json("Nowhere"), Json(nullptr)}) {
    EXPECT_FALSE(call("resolve_directory", {{"directory", bad}}).ok) << bad;
  }
}

}  // namespace
