/*
 * Tests the opener plugin against a fake desktop. scope_admits is first checked on its own against
 * url and path patterns. The Opener fixture then points the XDG data and config folders at a
 * temporary tree whose default handler for web, mail and phone links and for folders is a shell
 * script that appends its argument to a file named opened, and points the session bus at a socket
 * nobody listens on. Each test sends a command through the plugin's handle, runs the default main
 * context until the reply route fires, and compares the reply and the recorded lines. HeldBus
 * stands in for a bus that accepts a connection but never answers.
 */
#include "shell/plugins/opener.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "config/app_context.hpp"
#include "config/hosts.hpp"
#include "shell/app/app.hpp"
#include "shell/page/page_scripts.hpp"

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
  // Runs once for the suite. The folder name includes the pid, so concurrent runs of the test
  // binary use separate trees.
  static void SetUpTestSuite() {
    root_ =
        new fs::path(fs::temp_directory_path() / ("velmora-opener-" + std::to_string(getpid())));
    fs::create_directories(*root_ / "data" / "applications");
    fs::create_directories(*root_ / "config");
    fs::create_directories(*root_ / "system");
    fs::path script = *root_ / "record.sh";
    // The script appends one line per launch, so the opened file grows over a whole test. SetUp
    // deletes it so each test sees only its own launches.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (*root_ / "opened").string()
                          << "'\n";
    // owner_all includes the execute bit, which the launcher needs to run the script.
    fs::permissions(script, fs::perms::owner_all);
    // The %u in Exec hands the script one URL or path. NoDisplay keeps the entry out of menus.
    std::ofstream(*root_ / "data" / "applications" / "velmora-test-open.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
        << "Exec=" << script.string() << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
           "x-scheme-handler/tel;inode/directory;\n";
    // mimeapps.list sits in XDG_CONFIG_HOME, which makes the recorder the default for all five
    // types listed in the entry.
    std::ofstream(*root_ / "config" / "mimeapps.list")
        << "[Default Applications]\n"
        << "x-scheme-handler/http=velmora-test-open.desktop\n"
        << "x-scheme-handler/https=velmora-test-open.desktop\n"
        << "x-scheme-handler/mailto=velmora-test-open.desktop\n"
        << "x-scheme-handler/tel=velmora-test-open.desktop\n"
        << "inode/directory=velmora-test-open.desktop\n";
    // Each variable is saved before it is changed, as a value or as nullopt, so TearDownTestSuite
    // can either restore it or unset it.
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
      const char* old = getenv(name);
      saved_->emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (*root_ / "data").c_str(), 1);
    // The system's folders stay (GSettings finds its schemas there); the user's defaults, ours,
    // come first.
    const char* system_dirs = getenv("XDG_DATA_DIRS");
    // If XDG_DATA_DIRS is unset or empty, this gives "<root>/system:/usr/local/share:/usr/share".
    std::string data_dirs =
        (*root_ / "system").string() + ":" +
        (system_dirs && *system_dirs ? system_dirs : "/usr/local/share:/usr/share");
    setenv("XDG_DATA_DIRS", data_dirs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
    // Nobody listens on this socket, so any session-bus call fails instead of reaching the real
    // desktop. The held-bus test swaps this address for a while.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (*root_ / "no-bus").string()).c_str(), 1);
  }
  // remove_all is given an error_code so that a failed cleanup does not throw at suite end.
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

  // The App is built with the access authority from config::build_access_authority, so that start
  // can resolve the granted scopes. Passing true to make_opener_plugin switches the link script
  // on.
  void SetUp() override {
    std::error_code error;
    fs::remove(*root_ / "opened", error);
    shell::CompiledContext context;
    context.access = config::build_access_authority();
    app_ = std::make_unique<shell::App>(shell::new_app_builder(), std::move(context),
                                        shell::LaunchInfo{});
    plugin_ = shell::make_opener_plugin(true);
  }

  // Starts a call with the scope that the grants give the command, or with `scope`; the reply
  // lands in `reply` when the main loop gets to it.
  void start(const std::string& command, Json args,
             std::shared_ptr<std::optional<shell::CommandReply>> reply,
             std::optional<shell::ResolvedScope> scope = std::nullopt) {
    // With no scope given, the grant for "plugin:opener|<command>" is looked up. If there is none,
    // a failure is recorded and the call still runs with an empty ResolvedScope.
    if (!scope) {
      auto granted =
          shell::resolve_access(app_->context().access, "plugin:opener|" + command, "main", true);
      EXPECT_TRUE(granted) << command;
      scope = granted ? granted.value() : shell::ResolvedScope{};
    }
    shell::CommandInvocation c;
    c.command = command;
    c.payload = std::move(args);
    c.scope = *scope;
    // The route captures the shared_ptr by value, so the reply slot stays alive even if the plugin
    // answers after start has returned.
    c.reply = shell::ReplyRoute([reply](shell::CommandReply r) { *reply = r; });
    // handle returns true when the plugin takes the command. The reply itself may come later, from
    // the main loop.
    EXPECT_TRUE(plugin_->handle(*app_, c));
  }

  // Calls and runs the main loop until the reply (or a generous limit).
  shell::CommandReply call(const std::string& command, Json args,
                           std::optional<shell::ResolvedScope> scope = std::nullopt) {
    auto reply = std::make_shared<std::optional<shell::CommandReply>>();
    start(command, std::move(args), reply, std::move(scope));
    run_main_loop_until([&] { return reply->has_value(); });
    // If the 30-second limit passes with no reply, the caller gets a "no reply" failure instead of
    // an exception from value().
    return reply->value_or(shell::CommandReply::failure("no reply"));
  }

  // Dispatches ready sources without blocking, sleeping 1 ms whenever none were ready. It returns
  // silently at the limit, so callers check the result themselves.
  template <typename Done>
  static void run_main_loop_until(Done done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      if (!g_main_context_iteration(nullptr, FALSE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // What the fake handler was given, once `count` lines are there (or after a few seconds).
  static std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      lines.clear();
      std::ifstream in(*root_ / "opened");
      // A missing file gives an empty list.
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

// mailto, https and tel links are handed on. The refused ones, including the empty string, each
// get the exact "Not allowed to open url" text. The recorded lines are expected in call order.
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
  // config::kWebOriginHost and kShortAliasHost are the hosts the grants allow. A "with" that is
  // null is accepted, unlike the named program in the next test.
  std::string web = std::string("https://") + config::kWebOriginHost + "/anime/5";
  std::string alias = std::string("https://") + config::kShortAliasHost + "/w/abc";
  EXPECT_TRUE(call("open_path", {{"path", web}, {"with", nullptr}}).ok);
  EXPECT_TRUE(call("open_path", {{"path", alias}}).ok);
  // The refused cases are: another host, plain http, the allowed host used as a prefix of another
  // host, a local path, and a mail link.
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
  // A program named in "with" is refused with its own message. A payload that has "link" instead
  // of "url" also fails.
  auto reply = call("open_url", {{"url", "https://example.test/"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Opening with a named program is not allowed");
  EXPECT_FALSE(call("open_url", {{"link", "https://example.test/"}}).ok);
  // Gives any script that was wrongly launched time to write before checking that nothing was
  // recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(opened(0).empty());
}

// The session bus points at the silent socket, so revealing the file ends in its folder, root_,
// being opened by the default handler.
TEST_F(Opener, RevealOpensTheFolderWhenNoFileManagerAnswers) {
  shell::ResolvedScope scope;
  scope.allow = {{{"path", root_->string() + "/**"}}};
  auto file = *root_ / "shown.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(call("reveal_item_in_dir", {{"paths", {file.string()}}}, scope).ok);
  ASSERT_EQ(opened(1).size(), 1u);
  EXPECT_EQ(opened(1)[0], root_->string());
  auto missing = call("reveal_item_in_dir", {{"paths", {(*root_ / "none").string()}}}, scope);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Path does not exist: " + (*root_ / "none").string());
  // Cut at its NUL, this name would be the file that exists.
  std::string cut = file.string() + std::string(1, '\0') + "x";
  auto nul = call("reveal_item_in_dir", {{"paths", {cut}}}, scope);
  EXPECT_FALSE(nul.ok);
  EXPECT_EQ(nul.value, "Not allowed to open path " + cut);
}

// Without a scope argument, the fixture's grants are used, and they name no path. So even the
// existing file is refused.
TEST_F(Opener, RevealOpensOnlyWhatTheScopeNames) {
  auto file = *root_ / "shown.txt";
  std::ofstream(file) << "x";
  // The grants name no path for it: nothing on this disk is shown, existing or not.
  for (const std::string& path :
       {file.string(), std::string("/etc/passwd"), std::string("/none")}) {
    auto refused = call("reveal_item_in_dir", {{"paths", {path}}});
    EXPECT_FALSE(refused.ok) << path;
    EXPECT_EQ(refused.value, "Not allowed to open path " + path);
  }
  // One path outside the scope refuses the whole list.
  shell::ResolvedScope scope;
  scope.allow = {{{"path", root_->string() + "/*"}}};
  auto mixed = call("reveal_item_in_dir", {{"paths", {file.string(), "/etc/passwd"}}}, scope);
  EXPECT_FALSE(mixed.ok);
  EXPECT_EQ(mixed.value, "Not allowed to open path /etc/passwd");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(opened(0).empty());
}

// A session bus that takes a connection and says nothing until let go, as a stuck bus daemon
// does; then it is gone.
class HeldBus {
 public:
  // Precondition: socket_path plus its NUL must fit in sun_path, because memcpy copies that many
  // bytes.
  explicit HeldBus(const fs::path& socket_path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size() + 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
      throw std::runtime_error("the held bus cannot listen");
    }
    // The thread takes one client and holds it silent until release or 10 s. Closing the client
    // then ends the caller's connection, and the shutdown refuses any later client.
    thread_ = std::thread([this] {
      // Blocks until a client connects or the destructor shuts the listener down. In the second
      // case it returns -1, hence the client >= 0 check.
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::unique_lock lock(mutex_);
      // A caller that blocks on the bus is let go after a while, so that it fails, not hangs.
      released_.wait_for(lock, std::chrono::seconds(10), [&] { return release_; });
      if (client >= 0) ::close(client);
      ::shutdown(listener_, SHUT_RDWR);  // and refuses whoever comes later
    });
  }
  // The flag is set under the mutex before notify_all, so the wait_for predicate cannot miss it.
  void release() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }
  // Shutting down the listener wakes a thread still blocked in accept4. Joining before close keeps
  // the thread from touching a closed descriptor.
  ~HeldBus() {
    release();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

 private:
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

// The session bus address points at a HeldBus socket for this test only. The HeldBus block closes
// before the address is put back.
TEST_F(Opener, ANonAnsweringBusHoldsNeitherTheCallNorTheLoop) {
  shell::ResolvedScope scope;
  scope.allow = {{{"path", root_->string() + "/**"}}};
  auto file = *root_ / "held.txt";
  std::ofstream(file) << "x";
  const fs::path bus_path = *root_ / "held-bus";
  const char* before = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = before ? before : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus_path.string()).c_str(), 1);
  {
    HeldBus bus(bus_path);
    auto reply = std::make_shared<std::optional<shell::CommandReply>>();
    start("reveal_item_in_dir", {{"paths", {file.string()}}}, reply, scope);
    // Back on the loop before the bus has said a word.
    EXPECT_FALSE(reply->has_value());
    bool ticked = false;
    g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &ticked);
    // The 1 ms timeout can fire only if the main context keeps dispatching other sources while the
    // reveal waits on the silent bus.
    run_main_loop_until([&] { return ticked; });
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(reply->has_value());
    // The bus fails; the folder is opened instead and the call answered then.
    bus.release();
    run_main_loop_until([&] { return reply->has_value(); });
    ASSERT_TRUE(reply->has_value());
    EXPECT_TRUE((*reply)->ok) << (*reply)->value;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  // The folder is recorded after the bus has failed, through the same fallback as the earlier
  // reveal test.
  EXPECT_EQ(opened(1), std::vector<std::string>{root_->string()});
}

// With the switch on, page_scripts holds exactly open_links_js; with it off, it holds nothing.
TEST_F(Opener, TheLinkScriptIsAddedOnlyWhenSwitchedOn) {
  EXPECT_EQ(plugin_->page_scripts(),
            std::vector<std::string>{std::string(shell::page_scripts::open_links_js)});
  EXPECT_TRUE(shell::make_opener_plugin(false)->page_scripts().empty());
}

}  // namespace
