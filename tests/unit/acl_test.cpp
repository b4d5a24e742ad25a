/*
 * Checks the access rules end to end. config::build_access_authority turns the real manifests into
 * an allow list for the main window, which is compared with the kSingle and kDoubledWindow tables
 * and their scopes. shell::resolve_access then admits or refuses single keys. Routing through a
 * real App shows that refused plugin calls never reach a counting plugin, while native commands
 * pass. The manifests on disk are counted and checked, shell::resolve_grants is tried on small
 * built manifests for nesting, denials, scopes and errors, and plugin command keys are parsed and
 * rebuilt.
 */
#include "shell/access/acl.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/hosts.hpp"
#include "shell/access/permissions.hpp"
#include "shell/app/app.hpp"
#include "shell/app/router.hpp"

namespace {

using shell::Json;

// The allow list the main window works with, by plugin.
struct Expected {
  const char* plugin;
  // Command names under this plugin; each one becomes a key through key() and must carry exactly
  // one grant.
  std::vector<const char*> commands;
};
// Commands granted once: 81 in all over 15 plugins, for example 22 under menu, 11 under tray and 6
// under window.
const std::vector<Expected> kSingle = {
    {"app", {"name", "version", "shell_version"}},
    {"deep-link", {"get_current"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
    {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"websocket", {"connect", "send"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"close", "minimize", "set_fullscreen", "start_dragging", "toggle_maximize", "unmaximize"}},
};
// Window commands that resolve to two grants each; the test below requires both grants of a key to
// be equal. There are 25 of them and none appears in kSingle's window group.
const std::vector<const char*> kDoubledWindow = {"available_monitors",
                                                 "current_monitor",
                                                 "cursor_position",
                                                 "get_all_windows",
                                                 "inner_position",
                                                 "inner_size",
                                                 "internal_toggle_maximize",
                                                 "is_closable",
                                                 "is_decorated",
                                                 "is_enabled",
                                                 "is_focused",
                                                 "is_fullscreen",
                                                 "is_maximizable",
                                                 "is_maximized",
                                                 "is_minimizable",
                                                 "is_minimized",
                                                 "is_resizable",
                                                 "is_visible",
                                                 "monitor_from_point",
                                                 "outer_position",
                                                 "outer_size",
                                                 "primary_monitor",
                                                 "scale_factor",
                                                 "theme",
                                                 "title"};

// Builds the key that grants are stored under; the PluginCommandKey test shows its form, for
// example key("window", "title") gives "plugin:window|title".
std::string key(const char* plugin, const char* command) {
  return shell::plugin_command_key(plugin, command);
}

TEST(Grants, TheResolvedAllowListIsExactlyTheMainWindowsTable) {
  auto authority = config::build_access_authority();
  // Each key maps to the number of grants it must carry, so a key granted too often or too rarely
  // fails the map comparison, not only a missing one.
  std::map<std::string, std::size_t> expected;  // key -> number of grants
  for (const auto& group : kSingle) {
    for (const char* command : group.commands) expected[key(group.plugin, command)] = 1;
  }
  // These are written after kSingle, so a command listed in both tables would end up expecting 2.
  for (const char* command : kDoubledWindow) expected[key("window", command)] = 2;
  // 81 single keys plus 25 doubled keys give 106 distinct keys; a name repeated inside the tables
  // would lower this count.
  ASSERT_EQ(expected.size(), 106u);

  std::map<std::string, std::size_t> actual;
  // Adds up every grant, not every key: 81 × 1 + 25 × 2 = 131, which is checked after the loop.
  std::size_t grants = 0;
  for (const auto& [k, list] : authority.allowed) {
    actual[k] = list.size();
    grants += list.size();
    for (const auto& grant : list) {
      // Every grant is limited to local pages, names only the "main" window and has an empty
      // webview list.
      EXPECT_TRUE(grant.local_only) << k;
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << k;
      EXPECT_TRUE(grant.webviews.empty()) << k;
      // Only opener's open_path carries a command scope, and its id is 1, the single entry of
      // command_scopes checked in the next test.
      if (k == "plugin:opener|open_path") {
        EXPECT_EQ(grant.scope_id, 1) << k;
      } else {
        EXPECT_FALSE(grant.scope_id.has_value()) << k;
      }
    }
    // The two grants of a doubled key must be identical, so the second adds no scope or window of
    // its own.
    if (list.size() == 2) {
      EXPECT_EQ(list[0], list[1]) << k;
    }
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(grants, 131u);
  // The real capability grants no deny permissions, so nothing is denied outright.
  EXPECT_TRUE(authority.denied.empty());
}

// The authority holds exactly one command scope, id 1, with the two site hosts as path patterns.
// It also holds one global scope, opener's, with four URL patterns in this order.
TEST(Grants, ScopesAreTheSitePagesForOpenPathAndFourUrlKindsForTheOpener) {
  auto authority = config::build_access_authority();
  ASSERT_EQ(authority.command_scopes.size(), 1u);
  const auto& paths = authority.command_scopes.at(1);
  EXPECT_EQ(
      paths.allow,
      (std::vector<Json>{{{"path", std::string("https://") + config::kShortAliasHost + "/**"}},
                         {{"path", std::string("https://") + config::kWebOriginHost + "/**"}}}));
  EXPECT_TRUE(paths.deny.empty());
  ASSERT_EQ(authority.global_scopes.size(), 1u);
  const auto& urls = authority.global_scopes.at("opener");
  EXPECT_EQ(urls.allow, (std::vector<Json>{{{"url", "mailto:*"}},
                                           {{"url", "tel:*"}},
                                           {{"url", "http://*"}},
                                           {{"url", "https://*"}}}));
  EXPECT_TRUE(urls.deny.empty());
}

TEST(Grants, CallsAreAdmittedOnlyForGrantedKeysFromTheLocalMainPage) {
  auto authority = config::build_access_authority();
  struct Case {
    std::string key;
    std::string window;
    bool local;
    bool admitted;
  };
  // A call is admitted only when the key is granted, the window is exactly "main" and the page is
  // local. "main2", a trailing space and "Window" are all refused, so windows and keys are matched
  // exactly, with no prefix or case folding.
  const std::vector<Case> cases = {
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|title", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:window|minimize", "main", false, false},  // a remote page
      {"plugin:window|minimize", "other", true, false},  // another window
      {"plugin:window|minimize", "main2", true, false},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|maximize", "main", true, false},
      {"plugin:process|restart", "main", true, false},
      {"plugin:process|exit", "main", true, false},
      {"plugin:log|log", "main", true, false},
      {"plugin:deep-link|register", "main", true, false},
      {"plugin:os|hostname", "main", true, false},
      {"plugin:app|app_hide", "main", true, false},
      {"plugin:webview|print", "main", true, false},
      {"plugin:app|tauri_version", "main", true, false},
      {"plugin:window|minimize ", "main", true, false},
      {"plugin:Window|minimize", "main", true, false},
  };
  for (const auto& c : cases) {
    auto result = shell::resolve_access(authority, c.key, c.window, c.local);
    EXPECT_EQ(result.ok(), c.admitted) << c.key << " from " << c.window << " local=" << c.local;
    if (!result) {
      // Every refusal, whether the key is ungranted, the page remote or the window another one,
      // carries the same text, which names the key.
      EXPECT_EQ(result.error(), "Command " + c.key + " not allowed by ACL");
    }
  }
}

// open_path's allow list is its own two path entries first, followed by opener's four global URL
// entries, 2 + 4 = 6, so allow[2] is the first global entry. open_url gets only the four global
// entries, and os|arch, having no scope, gets none.
TEST(Grants, OpenPathReceivesItsCommandScopeThenTheOpenersGlobalScope) {
  auto authority = config::build_access_authority();
  auto path = shell::resolve_access(authority, "plugin:opener|open_path", "main", true);
  ASSERT_TRUE(path);
  ASSERT_EQ(path.value().allow.size(), 6u);
  EXPECT_TRUE(path.value().allow[0].contains("path"));
  EXPECT_TRUE(path.value().allow[1].contains("path"));
  EXPECT_EQ(path.value().allow[2], Json({{"url", "mailto:*"}}));
  auto url = shell::resolve_access(authority, "plugin:opener|open_url", "main", true);
  ASSERT_TRUE(url);
  EXPECT_EQ(url.value().allow.size(), 4u);
  auto other = shell::resolve_access(authority, "plugin:os|arch", "main", true);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other.value().allow.empty());
}

// Routing with the real authority: no grant names a native command, so none is refused, and a
// refused plugin call never reaches its plugin.
class Counting final : public shell::Plugin {
 public:
  // The counter is borrowed: the test's int must outlive the App that owns this plugin.
  explicit Counting(std::string name, int* calls) : name_(std::move(name)), calls_(calls) {}
  std::string_view name() const override { return name_; }
  // Counts the call, then answers it at once with a null success, so a routed call is both seen
  // and replied to.
  bool handle(shell::PluginHost&, shell::CommandInvocation& call) override {
    ++*calls_;
    call.reply.deliver(shell::CommandReply::success(nullptr));
    return true;
  }

 private:
  std::string name_;
  int* calls_;
};

TEST(Grants, NativeCommandsPassAndRefusedPluginCallsNeverRun) {
  shell::CompiledContext context;
  context.access = config::build_access_authority();
  int process_calls = 0, window_calls = 0;
  std::vector<std::string> native;
  auto builder = shell::new_app_builder();
  shell::add_plugin(builder, std::make_unique<Counting>("process", &process_calls));
  shell::add_plugin(builder, std::make_unique<Counting>("window", &window_calls));
  // Records native commands in arrival order and answers each one, so the comparison below shows
  // that every one got through the ACL in the order sent.
  shell::set_command_handler(builder, [&](shell::CommandInvocation invocation) {
    native.push_back(invocation.command);
    invocation.reply.deliver(shell::CommandReply::success(nullptr));
    return true;
  });
  shell::App app(std::move(builder), std::move(context), shell::LaunchInfo{});
  // The reply is read right after route_call returns; if none was delivered by then, value_or
  // turns it into a failure, so a dropped call fails the ok checks.
  auto call = [&](const std::string& command) {
    std::optional<shell::CommandReply> reply;
    shell::route_call(app,
                      {command,
                       Json::object(),
                       {&app, "main", "main"},
                       shell::ReplyRoute([&](shell::CommandReply r) { reply = r; })},
                      true);
    return reply.value_or(shell::CommandReply::failure("no reply"));
  };
  const std::vector<std::string> natives = {"read_json",           "write_json",
                                            "get_appdata_dir",     "read_local_file",
                                            "delete_files_async",  "download_file_from_url",
                                            "update_rich_presence"};
  for (const auto& name : natives) EXPECT_TRUE(call(name).ok) << name;
  EXPECT_EQ(native, natives);

  // process|restart has no grant, so it is refused with the ACL text and the process plugin's
  // counter stays 0.
  auto restart = call("plugin:process|restart");
  EXPECT_FALSE(restart.ok);
  EXPECT_EQ(restart.value, "Command plugin:process|restart not allowed by ACL");
  EXPECT_EQ(process_calls, 0);
  EXPECT_FALSE(call("plugin:window|set_title").ok);
  EXPECT_EQ(window_calls, 0);
  // minimize is granted, so it is the one window call that reaches the plugin, and the counter
  // goes from 0 to 1.
  EXPECT_TRUE(call("plugin:window|minimize").ok);
  EXPECT_EQ(window_calls, 1);
}

// The manifests as written in the source tree.
std::vector<Json> load_manifests() {
  std::vector<Json> docs;
  std::vector<std::filesystem::path> files;
  // Reads every file in config/permissions under the source tree, so an added or removed manifest
  // changes the counts below.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_SOURCE_DIR) +
                                                               "/config/permissions")) {
    files.push_back(entry.path());
  }
  // Sorting makes the order of the documents independent of the order in which the directory is
  // listed.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    // Json::parse throws on a malformed file, which fails whichever test loaded it.
    docs.push_back(Json::parse(in));
  }
  return docs;
}

// The tree holds 17 manifests, each passing check_manifest, with 345 permissions between them and
// exactly one permission that has a scope.
TEST(Manifests, SeventeenManifestsDescribeEveryCommandWithAnAllowAndADenyPermission) {
  auto manifests = load_manifests();
  std::set<std::string> keys;
  std::size_t permissions = 0, scoped = 0;
  for (const auto& m : manifests) {
    keys.insert(m["key"].get<std::string>());
    // The message after << is evaluated only when the expectation fails, so error() is read only
    // from a failed check.
    EXPECT_TRUE(shell::check_manifest(m)) << m["key"] << ": " << shell::check_manifest(m).error();
    for (const auto& p : m["permissions"]) {
      ++permissions;
      if (p.contains("scope")) ++scoped;
    }
  }
  EXPECT_EQ(keys, (std::set<std::string>{"core", "core:app", "core:event", "core:image",
                                         "core:menu", "core:path", "core:resources", "core:tray",
                                         "core:webview", "core:window", "deep-link", "log",
                                         "opener", "os", "process", "updater", "websocket"}));
  EXPECT_EQ(permissions, 345u);
  EXPECT_EQ(scoped, 1u);
}

// Every command that the real capability refuses here still appears in some manifest's allow list.
TEST(Manifests, WhatTheCapabilityLeavesOutIsStillDescribed) {
  // Refused commands are refused although their manifests name them, not for want of a name.
  std::set<std::string> described;
  for (const auto& m : load_manifests()) {
    // Manifests without a plugin field have no plugin to build a key from, so they are skipped.
    if (!m.contains("plugin")) continue;
    for (const auto& p : m["permissions"]) {
      if (!p.contains("commands")) continue;
      for (const auto& c : p["commands"]["allow"]) {
        described.insert(key(m["plugin"].get<std::string>().c_str(), c.get<std::string>().c_str()));
      }
    }
  }
  for (const char* k :
       {"plugin:process|exit", "plugin:process|restart", "plugin:log|log",
        "plugin:deep-link|register", "plugin:deep-link|unregister",
        "plugin:deep-link|is_registered", "plugin:os|hostname", "plugin:app|set_app_theme",
        "plugin:webview|webview_close", "plugin:window|set_title", "plugin:window|destroy"}) {
    EXPECT_TRUE(described.contains(k)) << k;
  }
  std::size_t window_changes = 0;
  auto authority = config::build_access_authority();
  for (const auto& k : described) {
    // Counts window commands that are described but not granted: 42 of them, so a grant added to
    // or removed from the window group changes this number.
    if (k.starts_with("plugin:window|") && !authority.allowed.contains(k)) ++window_changes;
  }
  EXPECT_EQ(window_changes, 42u);
}

// The resolver on small made-up manifests.
Json manifest(const char* key, const char* plugin, Json permissions, Json default_set,
              Json scope = nullptr) {
  // Builds a minimal manifest with its default set under "default"; the description "d" is only
  // there so the shape is complete.
  Json m = {{"key", key},
            {"plugin", plugin},
            {"permissions", permissions},
            {"default", {{"description", "d"}, {"permissions", default_set}}}};
  // The scope schema is added only when one is given, so a manifest built without it has no
  // "scope" key at all.
  if (!scope.is_null()) m["scope"] = scope;
  return m;
}
// deny defaults to empty, which makes this an allow-only permission unless a deny list is passed.
Json permission(const char* id, Json allow, Json deny = Json::array()) {
  return {{"identifier", id},
          {"description", "one line"},
          {"commands", {{"allow", allow}, {"deny", deny}}}};
}
// Windows default to ["main"], matching the window that resolve_access is asked about.
Json capability(Json permissions, Json windows = Json::array({"main"})) {
  return {{"identifier", "test"}, {"windows", windows}, {"permissions", permissions}};
}

// p:default contains allow-a and q:default, and q:default contains allow-c. The capability names
// q:allow-c once more, so plugin:q|c gets 2 grants (one nested, one direct), plugin:p|a gets 1,
// and allow-b, never referenced, grants nothing.
TEST(Resolver, DefaultSetsNestAndEveryReferenceGrantsAgain) {
  std::vector<Json> manifests = {
      manifest("p", "p", Json::array({permission("allow-a", {"a"}), permission("allow-b", {"b"})}),
               {"allow-a", "q:default"}),
      manifest("q", "q", Json::array({permission("allow-c", {"c"})}), {"allow-c"}),
  };
  auto a = shell::resolve_grants(manifests, {capability({"p:default", "q:allow-c"})});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a.value().allowed.size(), 2u);
  EXPECT_EQ(a.value().allowed.at("plugin:p|a").size(), 1u);
  EXPECT_EQ(a.value().allowed.at("plugin:q|c").size(), 2u);
  EXPECT_FALSE(a.value().allowed.contains("plugin:p|b"));
}

TEST(Resolver, DenyPermissionsFillTheDenyListAndWinOverAllows) {
  std::vector<Json> manifests = {manifest(
      "p", "p",
      Json::array({permission("allow-a", {"a"}), permission("deny-a", Json::array(), {"a"})}),
      {"allow-a"})};
  // Both the allow and the deny permission for a are granted; the deny list gets the key, and
  // resolve_access refuses it anyway.
  auto a = shell::resolve_grants(manifests, {capability({"p:allow-a", "p:deny-a"})});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a.value().denied.at("plugin:p|a").size(), 1u);
  auto result = shell::resolve_access(a.value(), "plugin:p|a", "main", true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Command plugin:p|a not allowed by ACL");
}

TEST(Resolver, InlineScopesBecomeCommandScopesAndScopeOnlyPermissionsGlobalOnes) {
  // The manifest's scope schema accepts only objects that have a string "url" and no other
  // property.
  Json schema = {{"anyOf",
                  {{{"type", "object"},
                    {"required", {"url"}},
                    {"additionalProperties", false},
                    {"properties", {{"url", {{"type", "string"}}}}}}}}};
  Json global = {{"identifier", "allow-some"},
                 {"description", "x"},
                 {"scope", {{"allow", {{{"url", "a:*"}}}}}}};
  // allow-some has a scope but no commands, and it sits in the default set, so its entries go to
  // the global scope under o.
  std::vector<Json> manifests = {manifest(
      "o", "o", Json::array({permission("allow-x", {"x"}), global}), {"allow-some"}, schema)};
  // Inline allow and deny entries given with o:allow-x become command scope 1, and plugin:o|x's
  // grant points to that id.
  auto a = shell::resolve_grants(manifests,
                                 {capability({"o:default", Json{{"identifier", "o:allow-x"},
                                                                {"allow", {{{"url", "b:*"}}}},
                                                                {"deny", {{{"url", "b:c"}}}}}})});
  ASSERT_TRUE(a) << a.error();
  using Entries = std::vector<Json>;
  EXPECT_EQ(a.value().global_scopes.at("o").allow, (Entries{{{"url", "a:*"}}}));
  EXPECT_EQ(a.value().allowed.at("plugin:o|x").at(0).scope_id, 1);
  EXPECT_EQ(a.value().command_scopes.at(1).allow, (Entries{{{"url", "b:*"}}}));
  EXPECT_EQ(a.value().command_scopes.at(1).deny, (Entries{{{"url", "b:c"}}}));

  // An entry outside the schema, or a scope for a manifest without one, is a build error.
  auto wrong = shell::resolve_grants(
      manifests,
      {capability(Json::array({Json{{"identifier", "o:allow-x"}, {"allow", {{{"file", "/"}}}}}}))});
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("does not fit"), std::string::npos) << wrong.error();
}

TEST(Resolver, MistakesInTheGrantsFailTheBuildWithTheirReason) {
  std::vector<Json> manifests = {
      manifest("p", "p", Json::array({permission("allow-a", {"a"})}), {"allow-a", "p:default"})};
  struct Case {
    Json capability;
    const char* reason;
  };
  // Each capability holds one mistake: an unknown permission or manifest, a default set that
  // includes itself, an identifier without a prefix, no windows, scope entries for a manifest
  // without a schema, or remote URLs. Each one must fail with the reason given next to it.
  const std::vector<Case> cases = {
      {capability({"p:allow-zz"}), "unknown permission \"p:allow-zz\""},
      {capability({"nope:default"}), "unknown permission \"nope:default\""},
      {capability({"p:default"}), "includes itself"},
      {capability({"allow-a"}), "not of the form"},
      {capability({"p:allow-a"}, Json::array()), "names no window"},
      {capability(Json::array({Json{{"identifier", "p:allow-a"}, {"allow", {{{"url", "x"}}}}}})),
       "takes no scope entries"},
      {Json{{"identifier", "r"},
            {"windows", {"main"}},
            {"remote", {{"urls", {"https://*"}}}},
            {"permissions", {"p:allow-a"}}},
       "remote pages are never granted"},
  };
  for (const auto& c : cases) {
    auto a = shell::resolve_grants(manifests, {c.capability});
    ASSERT_FALSE(a) << c.capability.dump();
    EXPECT_NE(a.error().find(c.reason), std::string::npos) << a.error();
  }
}

// A manifest with an allow permission for a but no matching deny fails the check and names the
// command; a description with a line break also fails.
TEST(Resolver, ManifestChecksCatchAMissingDenyAndMultiLineDescriptions) {
  auto lone = manifest("p", "p", Json::array({permission("allow-a", {"a"})}), {"allow-a"});
  auto checked = shell::check_manifest(lone);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("no deny permission for a"), std::string::npos);
  auto bad = lone;
  bad["permissions"][0]["description"] = "two\nlines";
  EXPECT_FALSE(shell::check_manifest(bad));
}

}  // namespace

namespace {

TEST(PluginCommandKey, SplitsOnlyWholeKeys) {
  struct Case {
    const char* key;
    bool parsed;
    const char* plugin;
    const char* command;
  };
  // Only text starting with "plugin:" and containing a '|' parses. It splits at the first bar, so
  // "plugin:a|b|c" gives plugin a and command "b|c", and the plugin name may be empty.
  for (const Case& c : std::vector<Case>{
           {"plugin:event|listen", true, "event", "listen"},
           {"plugin:deep-link|get_current", true, "deep-link", "get_current"},
           {"plugin:|x", true, "", "x"},
           {"plugin:a|b|c", true, "a", "b|c"},
           {"plugin:event", false, "", ""},
           {"plugins:event|listen", false, "", ""},
           {"read_json", false, "", ""},
       }) {
    auto parsed = shell::parse_plugin_command_key(c.key);
    ASSERT_EQ(parsed.has_value(), c.parsed) << c.key;
    if (!parsed) continue;
    EXPECT_EQ(parsed->plugin, c.plugin) << c.key;
    EXPECT_EQ(parsed->command, c.command) << c.key;
    // Rebuilding the key from its parts must give back the exact original text.
    EXPECT_EQ(shell::plugin_command_key(parsed->plugin, parsed->command), c.key);
  }
}

}  // namespace
