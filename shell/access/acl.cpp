/*
 * Builds and splits the "plugin:<plugin>|<command>" keys that name plugin commands, matches window
 * labels against glob patterns, and decides whether one call is admitted. resolve_access checks
 * the authority's deny grants first, then takes the first matching allow grant and gathers the
 * scope entries the plugin receives.
 */
#include "shell/access/acl.hpp"

namespace shell {

std::string plugin_command_key(std::string_view plugin, std::string_view command) {
  std::string key(kPluginKeyPrefix);
  key += plugin;
  key += '|';
  key += command;
  return key;
}

std::optional<PluginCommand> parse_plugin_command_key(std::string_view key) {
  if (!key.starts_with(kPluginKeyPrefix)) return std::nullopt;
  // The first "|" after the prefix ends the plugin name, so a plugin name cannot hold one while a
  // command can: "plugin:window|title" gives "window" and "title".
  auto bar = key.find('|', kPluginKeyPrefix.size());
  if (bar == std::string_view::npos) return std::nullopt;
  return PluginCommand{key.substr(kPluginKeyPrefix.size(), bar - kPluginKeyPrefix.size()),
                       key.substr(bar + 1)};
}

// Glob with "*" (any run of characters) and "?" (one character); the window patterns are plain
// labels, so nothing fancier is needed.
bool glob_match(std::string_view pattern, std::string_view text) {
  // star remembers the last "*" seen and mark the text position it swallows up to; on a mismatch
  // the match restarts just after that star with one more character swallowed. For "a*c" against
  // "abc": "a" matches, "*" sets star 1 and mark 1, "c" misses "b", so t becomes 2 and "c" then
  // matches "c".
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {
bool grant_matches(const CommandGrant& grant, std::string_view window_label, bool local_page) {
  if (grant.local_only && !local_page) return false;
  for (const auto& pattern : grant.windows) {
    if (glob_match(pattern, window_label)) return true;
  }
  return false;
}

void append(std::vector<Json>& to, const std::vector<Json>& from) {
  to.insert(to.end(), from.begin(), from.end());
}
}  // namespace

ErrorOr<ResolvedScope> resolve_access(const AccessAuthority& authority, std::string_view key,
                                      std::string_view window_label, bool local_page) {
  auto refused = [&] { return fail("Command " + std::string(key) + " not allowed by ACL"); };
  // A matching deny grant refuses the call whatever the allow grants say.
  if (auto denied = authority.denied.find(key); denied != authority.denied.end()) {
    for (const auto& grant : denied->second) {
      if (grant_matches(grant, window_label, local_page)) return refused();
    }
  }
  auto allowed = authority.allowed.find(key);
  if (allowed == authority.allowed.end()) return refused();
  // Only the first matching allow grant counts; its scope id picks the command scope.
  const CommandGrant* match = nullptr;
  for (const auto& grant : allowed->second) {
    if (grant_matches(grant, window_label, local_page)) {
      match = &grant;
      break;
    }
  }
  if (!match) return refused();

  ResolvedScope scope;
  if (match->scope_id) {
    if (auto it = authority.command_scopes.find(*match->scope_id);
        it != authority.command_scopes.end()) {
      append(scope.allow, it->second.allow);
      append(scope.deny, it->second.deny);
    }
  }
  auto parsed = parse_plugin_command_key(key);
  const std::string_view plugin = parsed ? parsed->plugin : std::string_view{};
  if (auto it = authority.global_scopes.find(plugin); it != authority.global_scopes.end()) {
    append(scope.allow, it->second.allow);
    append(scope.deny, it->second.deny);
  }
  return scope;
}

}  // namespace shell
