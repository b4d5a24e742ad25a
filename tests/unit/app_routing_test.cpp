/*
 * Tests how shell::route_call dispatches an invocation. A name with the "plugin:" prefix is
 * checked against the access grants, keyed on the whole command, and only then handed to the named
 * plugin. Any other name goes to the native handler set on the app builder, and an optional set of
 * backend commands is offered each non-plugin name before that handler. The fixture builds one App
 * with an echo plugin, four grants and a handler that records every name it is offered in routed_.
 * Each helper keeps the single reply delivered through a ReplyRoute, so a call that never answers
 * fails the test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/app/app.hpp"
#include "shell/app/router.hpp"
#include "shell/ipc/ipc_arguments.hpp"

namespace {

using shell::CommandReply;
using shell::Json;

// Echoes its arguments for "say" and throws for "throw", so the test can see the exception's text
// become the error reply. For any other command it returns false, which the router reports as not
// found.
class EchoPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool handle(shell::PluginHost&, shell::CommandInvocation& call) override {
    if (call.command == "say") {
      call.reply.deliver(CommandReply::success(shell::json_arguments(call)));
      return true;
    }
    if (call.command == "throw") throw std::runtime_error("plugin failed");
    return false;
  }
};

struct Routed {
  std::optional<CommandReply> reply;
  // Every name offered to the native handler, in order, so a test can prove that plugin keys never
  // reach it.
  std::vector<std::string> handled;
};

class AppRoutingTest : public testing::Test {
 protected:
  void SetUp() override {
    shell::CompiledContext context;
    // Each key is granted to window "main" only, and the cases below show a non-local page refused
    // as well. "echo|other" is granted, but the plugin declines it, and "ghost" is granted with no
    // plugin behind it, so both reach the not-found path rather than the ACL check.
    for (const char* key :
         {"plugin:echo|say", "plugin:echo|throw", "plugin:echo|other", "plugin:ghost|call"}) {
      context.access.allowed[key].push_back({true, {"main"}, {}, std::nullopt});
    }
    auto builder = shell::new_app_builder();
    shell::add_plugin(builder, std::make_unique<EchoPlugin>());
    // The lambda captures this. routed_ is declared before app_, so app_ and its handler are
    // destroyed first. A false return becomes the "Command X not found" reply.
    shell::set_command_handler(builder, [this](shell::CommandInvocation invocation) {
      routed_.handled.push_back(invocation.command);
      if (invocation.command != "known") return false;
      invocation.reply.deliver(CommandReply::success("native"));
      return true;
    });
    app_ =
        std::make_unique<shell::App>(std::move(builder), std::move(context), shell::LaunchInfo{});
  }

  CommandReply call(const std::string& command, Json args = Json::object(), bool local = true,
                    const std::string& window = "main") {
    std::optional<CommandReply> reply;
    // The same window name fills both window fields. The reply is read straight after route_call,
    // so this helper relies on the reply being delivered during that call.
    shell::CommandInvocation invocation{command,
                                        args,
                                        {app_.get(), window, window},
                                        shell::ReplyRoute([&](CommandReply r) { reply = r; })};
    shell::route_call(*app_, std::move(invocation), local);
    EXPECT_TRUE(reply.has_value()) << command;
    return reply.value_or(CommandReply::failure("no reply"));
  }

  Routed routed_;
  std::unique_ptr<shell::App> app_;
};

TEST_F(AppRoutingTest, NativeNamesGoToTheHandlerAndUnknownOnesAreRejectedAsSent) {
  EXPECT_EQ(call("known").value, "native");
  // Matching is exact. A case change, a trailing space and the empty name are each rejected, and
  // the text quotes the name just as it was sent.
  for (const char* name : {"unknown", "Known", "known ", ""}) {
    auto reply = call(name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, std::string("Command ") + name + " not found");
  }
}

TEST_F(AppRoutingTest, NativeNamesPassEvenFromAPageThatIsNotLocal) {
  // The access authority covers plugin commands only; the bridge itself refuses remote pages.
  EXPECT_EQ(call("known", Json::object(), /*local=*/false).value, "native");
}

TEST_F(AppRoutingTest, PluginCallsAreCheckedBeforeTheyRun) {
  EXPECT_EQ(call("plugin:echo|say", {{"x", 1}}).value, Json({{"x", 1}}));
  struct Case {
    std::string key;
    bool local;
    std::string window;
    std::string error;
  } cases[] = {
      {"plugin:echo|missing", true, "main", "Command plugin:echo|missing not allowed by ACL"},
      {"plugin:echo|say", false, "main", "Command plugin:echo|say not allowed by ACL"},
      {"plugin:echo|say", true, "other", "Command plugin:echo|say not allowed by ACL"},
      {"plugin:echo|other", true, "main", "Command plugin:echo|other not found"},
      {"plugin:ghost|call", true, "main", "Command plugin:ghost|call not found"},
      {"plugin:echo|throw", true, "main", "plugin failed"},
      {"plugin:nobar", true, "main", "Command plugin:nobar not found"},
  };
  // Four ways to fail are covered: no grant (missing, non-local, other window), a granted plugin
  // that declines or does not exist, a thrown exception whose message is passed on, and
  // "plugin:nobar", which lacks the '|' and is not found even though it was never granted.
  for (const auto& c : cases) {
    auto reply = call(c.key, Json::object(), c.local, c.window);
    EXPECT_FALSE(reply.ok) << c.key;
    EXPECT_EQ(reply.value, c.error) << c.key;
  }
  // No plugin key, valid or not, falls through to the native handler.
  EXPECT_TRUE(routed_.handled.empty());
}

// The backend's own command (the page bridge's cookie command) is taken before the native
// handler sees the name, needs no grant, and a plugin key never reaches it.
TEST_F(AppRoutingTest, TheBackendsOwnCommandsComeFirstAndNeedNoGrant) {
  std::vector<std::string> own;
  // Records each name it is offered and claims only "__own". Returning false passes the name on to
  // the native handler.
  shell::ShellCommands shell_commands = [&](shell::CommandInvocation& call) {
    own.push_back(call.command);
    if (call.command != "__own") return false;
    call.reply.deliver(CommandReply::success("own"));
    return true;
  };
  auto route = [&](const std::string& command, bool local) {
    std::optional<CommandReply> reply;
    shell::route_call(*app_,
                      {command,
                       Json::object(),
                       {app_.get(), "main", "main"},
                       shell::ReplyRoute([&](CommandReply r) { reply = r; })},
                      local, shell_commands);
    return reply.value_or(CommandReply::failure("no reply"));
  };
  // Served from a non-local page with no grant, and the native handler is never asked.
  EXPECT_EQ(route("__own", /*local=*/false).value, "own");
  EXPECT_TRUE(routed_.handled.empty());
  EXPECT_EQ(route("known", true).value, "native");
  EXPECT_EQ(route("plugin:echo|say", true).value, Json::object());
  // "known" is offered here first and then answered natively. The plugin key never appears, and
  // its empty arguments are echoed back as {}.
  EXPECT_EQ(own, (std::vector<std::string>{"__own", "known"}));
}

TEST(ReplyRoute, TheFirstReplyWinsAcrossCopies) {
  int delivered = 0;
  shell::ReplyRoute route([&](CommandReply) { ++delivered; });
  // The copy shares the original's spent state. The second deliver returns false, the copy reports
  // spent, and the callback runs once.
  shell::ReplyRoute copy = route;
  EXPECT_TRUE(route.deliver(CommandReply::success(1)));
  EXPECT_FALSE(copy.deliver(CommandReply::success(2)));
  EXPECT_TRUE(copy.spent());
  EXPECT_EQ(delivered, 1);
}

}  // namespace
