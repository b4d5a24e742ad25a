/*
 * Checks that the os plugin's page script and its commands report the same facts. page_object cuts
 * the JSON literal out of the script's Object.freeze call and parses it. Each fact command is then
 * run through handle and its reply value compared with the matching field.
 */
#include "shell/plugins/os.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "shell/app/app.hpp"

namespace {

using shell::Json;

// The object the script freezes into the page.
Json page_object(const shell::Plugin& plugin) {
  auto scripts = plugin.page_scripts();
  EXPECT_EQ(scripts.size(), 1u);
  const std::string& script = scripts.at(0);
  // find takes the first "Object.freeze(" and rfind the last "), enumerable", so parentheses
  // inside the object do not end the cut early.
  auto start = script.find("Object.freeze(");
  auto end = script.rfind("), enumerable");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  start += std::string("Object.freeze(").size();
  return Json::parse(script.substr(start, end - start));
}

TEST(OsPlugin, ThePageObjectAndTheCommandsTellTheSameFacts) {
  shell::App app(shell::new_app_builder(), shell::CompiledContext{}, shell::LaunchInfo{});
  auto plugin = shell::make_os_plugin();
  Json info = page_object(*plugin);
  EXPECT_EQ(info["os_type"], "linux");
  EXPECT_EQ(info["platform"], "linux");
  EXPECT_EQ(info["family"], "unix");
  EXPECT_EQ(info["eol"], "\n");
  EXPECT_EQ(info["exe_extension"], "");
#if defined(__x86_64__)
  EXPECT_EQ(info["arch"], "x86_64");
#endif
  EXPECT_FALSE(info["version"].get<std::string>().empty());

  auto call = [&](const char* command) {
    std::optional<shell::CommandReply> reply;
    shell::CommandInvocation c;
    c.command = command;
    // reply is a local captured by reference, so the command must answer before handle returns;
    // otherwise the value is "no reply".
    c.reply = shell::ReplyRoute([&](shell::CommandReply r) { reply = r; });
    EXPECT_TRUE(plugin->handle(app, c)) << command;
    return reply.value_or(shell::CommandReply::failure("no reply")).value;
  };
  for (const char* fact : {"os_type", "platform", "family", "version", "arch", "exe_extension"}) {
    EXPECT_EQ(call(fact), info[fact]) << fact;
  }
  // The locale may be null, or a string with no '_' in it.
  Json locale = call("locale");
  EXPECT_TRUE(locale.is_null() ||
              (locale.is_string() && locale.get<std::string>().find('_') == std::string::npos))
      << locale;
}

}  // namespace
