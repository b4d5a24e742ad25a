#include "shell/plugins/opener.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "config/app_context.hpp"
#include "config/hosts.hpp"
#include "shell/app.hpp"
#include "shell/page_scripts.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;

TEST(OpenerScope, UrlPatternsTakeAnyRestAndPathPatternsOnlyTheirSite) {
  shell::ResolvedScope scope;
  scope.allow = {{{"url", "mailto:*"}},
                 {{"url", "https://*"}},
                 {{"path", "https://site.test/**"}},
                 {{"path", "https://files.test/*.txt"}}};
  scope.deny = {{{"url", "https://blocked.test/*"}}};
  struct Case {
    const char* kind;
    const char* target;
    bool admitted;
  };
  for (auto [kind, target, admitted] : std::vector<Case>{
           {"url", "mailto:a@b.test", true},
           {"url", "https://any.test/deep/path?q=1#f", true},
           {"url", "https://blocked.test/x", false},
           {"url", "http://plain.test/", false},
           {"url", "file:///etc/passwd", false},
           {"url", "javascript:alert(1)", false},
           {"url", "xmailto:a@b.test", false},
           {"path", "https://site.test/", true},
           {"path", "https://site.test/anime/12?x=1", true},
           {"path", "https://site.test", false},
           {"path", "https://site.test.evil.test/", false},
           {"path", "https://site.test@evil.test/", false},
           {"path", "https://files.test/a.txt", true},
           {"path", "https://files.test/dir/a.txt", false},  // "*" stays within one part
           {"path", "mailto:a@b.test", false},               // url entries are not paths
           {"url", "https://site.test/", true},
       }) {
    EXPECT_EQ(shell::opener::scope_admits(scope, kind, target), admitted) << kind << " " << target;
  }
  // The system would take such a name only up to its NUL character.
  using namespace std::string_literals;
  for (const auto& [kind, target] :
       std::vector<std::pair<const char*, std::string>>{{"url", "https://any.test/\0x"s},
                                                        {"url", "mailto:a@b.test\0"s},
                                                        {"path", "https://site.test/\0"s}}) {
    EXPECT_FALSE(shell::opener::scope_admits(scope, kind, target)) << kind << " " << target;
  }
}

// A desktop whose default handler for web, mail and phone links and for folders is a script that
// writes down what it was given, so nothing real is ever started.
class Opener : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ =
        new fs::path(fs::temp_directory_path() / ("velmora-opener-" + std::to_string(getpid())));
    fs::create_directories(*root_ / "data" / "applications");
    fs::create_directories(*root_ / "config");
    fs::create_directories(*root_ / "system");
    fs::path script = *root_ / "record.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (*root_ / "opened").string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(*root_ / "data" / "applications" / "velmora-test-open.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
        << "Exec=" << script.string() << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
           "x-scheme-handler/tel;inode/directory;\n";
    std::ofstream(*root_ / "config" / "mimeapps.list")
        << "[Default Applications]\n"
        << "x-scheme-handler/http=velmora-test-open.desktop\n"
        << "x-scheme-handler/https=velmora-test-open.desktop\n"
        << "x-scheme-handler/mailto=velmora-test-open.desktop\n"
        << "x-scheme-handler/tel=velmora-test-open.desktop\n"
        << "inode/directory=velmora-test-open.desktop\n";
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
      const char* old = getenv(name);
      saved_->emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (*root_ / "data").c_str(), 1);
    // The system's folders stay (GSettings finds its schemas there); the user's defaults, ours,
    // come first.
    const char* system_dirs = getenv("XDG_DATA_DIRS");
    std::string data_dirs =
        (*root_ / "system").string() + ":" +
        (system_dirs && *system_dirs ? system_dirs : "/usr/local/share:/usr/share");
    setenv("XDG_DATA_DIRS", data_dirs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (*root_ / "no-bus").string()).c_str(), 1);
  }
  static void TearDownTestSuite() {
    for (const auto& [name, value] : *saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code error;
    fs::remove_all(*root_, error);
    delete root_;
  }

  void SetUp() override {
    std::error_code error;
    fs::remove(*root_ / "opened", error);
    shell::CompiledContext context;
    context.access = config::build_access_authority();
    app_ = std::make_unique<shell::App>(shell::new_app_builder(), std::move(context),
                                        shell::LaunchInfo{});
    plugin_ = shell::make_opener_plugin(true);
  }

  // Calls with the scope that the grants give the command.
  shell::CommandReply call(const std::string& command, Json args) {
    auto scope =
        shell::resolve_access(app_->context().access, "plugin:opener|" + command, "main", true);
    EXPECT_TRUE(scope) << command;
    std::optional<shell::CommandReply> reply;
    shell::PluginCall c;
    c.command = command;
    c.args = std::move(args);
    c.scope = scope ? scope.value() : shell::ResolvedScope{};
    c.reply = shell::ReplyRoute([&](shell::CommandReply r) { reply = r; });
    EXPECT_TRUE(plugin_->handle(*app_, c));
    return reply.value_or(shell::CommandReply::failure("no reply"));
  }

  // What the fake handler was given, once `count` lines are there (or after a few seconds).
  static std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      std::ifstream in(*root_ / "opened");
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }

  static fs::path* root_;
  static std::vector<std::pair<std::string, std::optional<std::string>>>* saved_;
  std::unique_ptr<shell::App> app_;
  std::unique_ptr<shell::Plugin> plugin_;
};
fs::path* Opener::root_ = nullptr;
std::vector<std::pair<std::string, std::optional<std::string>>>* Opener::saved_ =
    new std::vector<std::pair<std::string, std::optional<std::string>>>();

TEST_F(Opener, OpenUrlHandsTheFourKindsToTheDefaultHandlerAndRefusesTheRest) {
  EXPECT_TRUE(call("open_url", {{"url", "mailto:friend@example.test"}}).ok);
  EXPECT_TRUE(call("open_url", {{"url", "https://example.test/a?b=c"}}).ok);
  EXPECT_TRUE(call("open_url", {{"url", "tel:+70000000000"}}).ok);
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.test/", "velm://open", ""}) {
    auto reply = call("open_url", {{"url", refused}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, std::string("Not allowed to open url ") + refused);
  }
  EXPECT_EQ(opened(3),
            (std::vector<std::string>{"mailto:friend@example.test", "https://example.test/a?b=c",
                                      "tel:+70000000000"}));
}

TEST_F(Opener, OpenPathOpensOnlyThePlatformsSitePages) {
  std::string web = std::string("https://") + config::kWebOriginHost + "/anime/5";
  std::string alias = std::string("https://") + config::kShortAliasHost + "/w/abc";
  EXPECT_TRUE(call("open_path", {{"path", web}, {"with", nullptr}}).ok);
  EXPECT_TRUE(call("open_path", {{"path", alias}}).ok);
  for (std::string refused : {std::string("https://elsewhere.test/anime/5"),
                              std::string("http://") + config::kWebOriginHost + "/anime/5",
                              std::string("https://") + config::kWebOriginHost + ".evil.test/",
                              std::string("/etc/passwd"), std::string("mailto:a@b.test")}) {
    auto reply = call("open_path", {{"path", refused}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Not allowed to open path " + refused);
  }
  EXPECT_EQ(opened(2), (std::vector<std::string>{web, alias}));
}

TEST_F(Opener, TheDefaultHandlerIsTheOnlyProgramThatOpens) {
  auto reply = call("open_url", {{"url", "https://example.test/"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Opening with a named program is not allowed");
  EXPECT_FALSE(call("open_url", {{"link", "https://example.test/"}}).ok);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(opened(0).empty());
}

TEST_F(Opener, RevealOpensTheFolderWhenNoFileManagerAnswers) {
  auto file = *root_ / "shown.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(call("reveal_item_in_dir", {{"paths", {file.string()}}}).ok);
  ASSERT_EQ(opened(1).size(), 1u);
  EXPECT_EQ(opened(1)[0], root_->string());
  auto missing = call("reveal_item_in_dir", {{"paths", {(*root_ / "none").string()}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Path does not exist: " + (*root_ / "none").string());
  // Cut at its NUL, this name would be the file that exists.
  std::string cut = file.string() + std::string(1, '\0') + "x";
  auto nul = call("reveal_item_in_dir", {{"paths", {cut}}});
  EXPECT_FALSE(nul.ok);
  EXPECT_EQ(nul.value, "Path does not exist: " + cut);
}

TEST_F(Opener, TheLinkScriptIsAddedOnlyWhenSwitchedOn) {
  EXPECT_EQ(plugin_->page_scripts(),
            std::vector<std::string>{std::string(shell::page_scripts::open_links_js)});
  EXPECT_TRUE(shell::make_opener_plugin(false)->page_scripts().empty());
}

}  // namespace
