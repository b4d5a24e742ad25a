// The access authority: which plugin commands a page may call, and with which scopes.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/json.hpp"
#include "shell/base/result.hpp"

namespace shell {

struct CommandGrant {
  bool local_only = true;             // only pages served from our own assets
  std::vector<std::string> windows;   // window-label glob patterns
  std::vector<std::string> webviews;  // web-view label glob patterns
  std::optional<int> scope_id;
  bool operator==(const CommandGrant&) const = default;
};

struct GrantScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Command keys to their grants, ordered by the key's bytes. Looked up by view (std::less<>), so
// a call's lookups copy nothing.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessAuthority {
  GrantTable allowed;
  GrantTable denied;
  std::map<int, GrantScope> command_scopes;
  std::map<std::string, GrantScope, std::less<>> global_scopes;  // keyed by plugin name
};

// The scope entries a plugin receives for an admitted call: its command scope's, then its
// plugin's global scope's.
struct ResolvedScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

std::string plugin_command_key(std::string_view plugin, std::string_view command);

// The two halves of "plugin:<plugin>|<command>", which views into `key`.
struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};
inline constexpr std::string_view kPluginKeyPrefix = "plugin:";
// Nothing when `key` does not start with "plugin:" or has no "|" after it.
std::optional<PluginCommand> parse_plugin_command_key(std::string_view key);
bool glob_match(std::string_view pattern, std::string_view text);

// Admits the call or answers "Command {key} not allowed by ACL".
ErrorOr<ResolvedScope> resolve_access(const AccessAuthority& authority, std::string_view key,
                                      std::string_view window_label, bool local_page);

}  // namespace shell
