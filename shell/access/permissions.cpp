/*
 * Parses plugin manifests and capability documents and resolves them into the AccessAuthority that
 * resolve_access consults. resolve_grants parses every manifest into a map by key, refusing
 * duplicates, then hands the map to a Resolver, which walks each capability's permission
 * references in order. A reference is split at its last colon into manifest and name; "default"
 * expands the manifest's default set recursively, with a set of references in progress catching
 * cycles, and any other name is applied, writing command grants, command scopes and plugin-wide
 * scopes into the authority. check_manifest reuses the parser and adds pairing rules.
 */
#include "shell/access/permissions.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace shell {

namespace {

struct Permission {
  std::string description;
  std::vector<std::string> allow_commands, deny_commands;
  std::vector<Json> scope_allow, scope_deny;
};

struct PermissionSet {
  std::string description;
  std::vector<std::string> members;  // local names or full references
};

struct Manifest {
  std::string key;
  // Left empty for a manifest without permissions; parse_manifest refuses permissions when it is
  // empty, since their commands are keyed by it.
  std::string plugin;  // empty for a manifest that only groups others
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::optional<Json> scope_schema;
};

// Where a capability grants: its windows, web views and execution context.
struct Target {
  // grant_capability accepts only an absent or true "local", so every Target it builds keeps true.
  bool local = true;
  std::vector<std::string> windows, webviews;
};

Failure manifest_error(const std::string& key, const std::string& what) {
  return fail("manifest \"" + key + "\": " + what);
}

// Non-empty text with no line break; numbers, null and other types fail.
bool is_one_line(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return !text.empty() && text.find('\n') == std::string::npos;
}

// A missing member arrives as null and reads as an empty list; one non-text or empty item fails
// the whole list.
ErrorOr<std::vector<std::string>> string_list(const Json& value, const std::string& what) {
  std::vector<std::string> list;
  if (value.is_null()) return list;
  if (!value.is_array()) return fail(what + " must be a list of texts");
  for (const auto& item : value) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
      return fail(what + " must be a list of texts");
    }
    list.push_back(item.get<std::string>());
  }
  return list;
}

ErrorOr<std::vector<Json>> entry_list(const Json& value, const std::string& what) {
  std::vector<Json> list;
  if (value.is_null()) return list;
  if (!value.is_array()) return fail(what + " must be a list of objects");
  for (const auto& item : value) {
    if (!item.is_object()) return fail(what + " must be a list of objects");
    list.push_back(item);
  }
  return list;
}

// Returns a copy, or null when the member is absent, so callers can chain lookups and treat
// absence like an empty list.
Json member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? Json() : *it;
}

ErrorOr<Manifest> parse_manifest(const Json& doc) {
  if (!doc.is_object() || !doc.contains("key") || !doc["key"].is_string()) {
    return fail("a manifest needs a text \"key\"");
  }
  Manifest m;
  m.key = doc["key"].get<std::string>();
  if (doc.contains("plugin")) {
    if (!doc["plugin"].is_string()) return manifest_error(m.key, "\"plugin\" must be a text");
    m.plugin = doc["plugin"].get<std::string>();
  }
  if (auto d = member(doc, "default"); !d.is_null()) {
    if (!d.is_object() || !is_one_line(member(d, "description"))) {
      return manifest_error(m.key, "the default set needs a one-line description");
    }
    auto members = string_list(member(d, "permissions"), "the default set's permissions");
    if (!members) return manifest_error(m.key, members.error());
    m.default_set = PermissionSet{d["description"].get<std::string>(), members.release_value()};
  }
  auto list = member(doc, "permissions");
  if (!list.is_null() && !list.is_array()) return manifest_error(m.key, "bad \"permissions\"");
  // An absent list iterates as an empty array.
  for (const auto& p : list.is_array() ? list : Json::array()) {
    if (!p.is_object() || !member(p, "identifier").is_string()) {
      return manifest_error(m.key, "every permission needs an \"identifier\"");
    }
    std::string id = p["identifier"].get<std::string>();
    // "default" names the default set, and a colon would make find split the reference at the
    // wrong place, since it splits at the last colon.
    if (id.empty() || id == "default" || id.find(':') != std::string::npos) {
      return manifest_error(m.key, "bad permission identifier \"" + id + "\"");
    }
    if (!is_one_line(member(p, "description"))) {
      return manifest_error(m.key, "permission \"" + id + "\" needs a one-line description");
    }
    Permission permission;
    permission.description = p["description"].get<std::string>();
    Json commands = member(p, "commands");
    if (!commands.is_null() && !commands.is_object()) {
      return manifest_error(m.key, "permission \"" + id + "\": bad \"commands\"");
    }
    auto allow = string_list(member(commands, "allow"), "commands.allow");
    auto deny = string_list(member(commands, "deny"), "commands.deny");
    if (!allow || !deny) {
      // Reports the first of the two lists that failed.
      return manifest_error(m.key, "permission \"" + id + "\": " + (!allow ? allow : deny).error());
    }
    permission.allow_commands = allow.release_value();
    permission.deny_commands = deny.release_value();
    Json scope = member(p, "scope");
    auto scope_allow = entry_list(member(scope, "allow"), "scope.allow");
    auto scope_deny = entry_list(member(scope, "deny"), "scope.deny");
    if (!scope_allow || !scope_deny) {
      return manifest_error(
          m.key, "permission \"" + id + "\": " + (!scope_allow ? scope_allow : scope_deny).error());
    }
    permission.scope_allow = scope_allow.release_value();
    permission.scope_deny = scope_deny.release_value();
    bool has_commands = !permission.allow_commands.empty() || !permission.deny_commands.empty();
    bool has_scope = !permission.scope_allow.empty() || !permission.scope_deny.empty();
    if (!has_commands && !has_scope) {
      return manifest_error(m.key, "permission \"" + id + "\" grants nothing");
    }
    // Checked only once a permission exists, so a manifest that only groups others through its
    // default set may omit "plugin".
    if (m.plugin.empty()) {
      return manifest_error(m.key, "permissions need the manifest's \"plugin\"");
    }
    if (!m.permissions.emplace(id, std::move(permission)).second) {
      return manifest_error(m.key, "permission \"" + id + "\" appears twice");
    }
  }
  // Kept as given and read only by matches_schema.
  if (doc.contains("scope")) m.scope_schema = doc["scope"];
  return m;
}

// The scope schema is a small JSON Schema: {"anyOf": [{"type": "object", "required": [...],
// "properties": {name: {"type": "string"}}, "additionalProperties": false}, ...]}.
bool matches_alternative(const Json& schema, const Json& entry) {
  // Entries must be objects holding every "required" name. Each field listed in "properties" with
  // type "string" must be a text; other declared types are not checked, and unlisted fields are
  // refused only when "additionalProperties" is false. With required ["path"], path typed string
  // and additionalProperties false, {"path": "/tmp"} fits, {"path": 1} does not, and {"path":
  // "/tmp", "mode": "r"} does not.
  if (!entry.is_object()) return false;
  const Json properties = member(schema, "properties");
  for (const auto& name : member(schema, "required")) {
    if (!name.is_string() || !entry.contains(name.get<std::string>())) return false;
  }
  for (const auto& [name, value] : entry.items()) {
    auto rule = properties.is_object() ? properties.find(name) : properties.end();
    if (!properties.is_object() || rule == properties.end()) {
      if (member(schema, "additionalProperties") == Json(false)) return false;
      continue;
    }
    if (member(*rule, "type") == Json("string") && !value.is_string()) return false;
  }
  return true;
}

bool matches_schema(const Json& schema, const Json& entry) {
  // With "anyOf" an entry fits when one alternative accepts it, so an empty list accepts nothing;
  // without it the schema is a single alternative.
  if (auto any = member(schema, "anyOf"); any.is_array()) {
    for (const auto& alternative : any) {
      if (matches_alternative(alternative, entry)) return true;
    }
    return false;
  }
  return matches_alternative(schema, entry);
}

// Holds the parsed manifests and fills one AccessAuthority across every capability given to it;
// call release once, after the last grant_capability.
class Resolver {
 public:
  explicit Resolver(std::map<std::string, Manifest> manifests) : manifests_(std::move(manifests)) {}

  // Stops at the first error; grants already applied stay in the authority, but resolve_grants
  // then returns only the error.
  ErrorOr<void> grant_capability(const Json& capability) {
    if (!capability.is_object()) return fail("a capability must be an object");
    std::string name = member(capability, "identifier").is_string()
                           ? capability["identifier"].get<std::string>()
                           : std::string();
    if (name.empty()) return fail("a capability needs an \"identifier\"");
    auto error = [&](const std::string& what) {
      return fail("capability \"" + name + "\": " + what);
    };
    // The mere presence of "remote", even false, refuses the capability.
    if (capability.contains("remote")) return error("remote pages are never granted anything");
    Target target;
    if (auto local = member(capability, "local"); !local.is_null()) {
      if (!local.is_boolean() || !local.get<bool>()) return error("\"local\" must be true");
    }
    auto windows = string_list(member(capability, "windows"), "\"windows\"");
    auto webviews = string_list(member(capability, "webviews"), "\"webviews\"");
    if (!windows || !webviews) return error((!windows ? windows : webviews).error());
    target.windows = windows.release_value();
    target.webviews = webviews.release_value();
    if (target.windows.empty() && target.webviews.empty()) {
      return error("it names no window and no web view");
    }
    Json permissions = member(capability, "permissions");
    if (!permissions.is_array()) return error("\"permissions\" must be a list");
    for (const auto& entry : permissions) {
      std::string reference;
      std::vector<Json> allow, deny;
      // A text reference grants with no extra scope entries; an object adds its own allow and deny
      // entries, checked later against the manifest's schema.
      if (entry.is_string()) {
        reference = entry.get<std::string>();
      } else if (entry.is_object() && member(entry, "identifier").is_string()) {
        reference = entry["identifier"].get<std::string>();
        auto a = entry_list(member(entry, "allow"), "\"allow\"");
        auto d = entry_list(member(entry, "deny"), "\"deny\"");
        if (!a || !d) return error(reference + ": " + (!a ? a : d).error());
        allow = a.release_value();
        deny = d.release_value();
      } else {
        return error("a permission is a text or an object with an \"identifier\"");
      }
      // A fresh set per top-level reference: only a chain that reaches itself is a cycle, while
      // two references reaching the same permission both grant.
      std::set<std::string> visiting;
      if (auto done = grant(reference, target, allow, deny, visiting); !done) {
        return error(done.error());
      }
    }
    return {};
  }

  AccessAuthority release() { return std::move(authority_); }

 private:
  // Splits "core:window:allow-title" into the manifest "core:window" and "allow-title".
  ErrorOr<std::pair<const Manifest*, std::string>> find(const std::string& reference) const {
    // "core:window:allow-title" splits to "core:window" and "allow-title"; no colon, a leading
    // colon or a trailing colon is refused.
    auto colon = reference.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == reference.size()) {
      return fail("\"" + reference + "\" is not of the form manifest:permission");
    }
    auto it = manifests_.find(reference.substr(0, colon));
    if (it == manifests_.end()) return fail("unknown permission \"" + reference + "\"");
    return std::pair{&it->second, reference.substr(colon + 1)};
  }

  ErrorOr<void> grant(const std::string& reference, const Target& target,
                      const std::vector<Json>& extra_allow, const std::vector<Json>& extra_deny,
                      std::set<std::string>& visiting) {
    const auto [manifest, name] = TRY(find(reference));
    // The reference stays in visiting while its default set expands, so a set that names itself
    // directly or through others fails here.
    if (!visiting.insert(reference).second) {
      return fail("the permission set \"" + reference + "\" includes itself");
    }
    // The extra entries travel into every member of a default set, so each member's manifest must
    // declare a schema they fit, not only the one named.
    if (!extra_allow.empty() || !extra_deny.empty()) {
      if (!manifest->scope_schema) {
        return fail("\"" + manifest->key + "\" takes no scope entries");
      }
      for (const auto* list : {&extra_allow, &extra_deny}) {
        for (const auto& entry : *list) {
          if (!matches_schema(*manifest->scope_schema, entry)) {
            return fail("scope entry " + entry.dump() + " does not fit \"" + manifest->key +
                        "\"'s scope");
          }
        }
      }
    }
    ErrorOr<void> result;
    if (name == "default") {
      if (!manifest->default_set) return fail("\"" + manifest->key + "\" has no default set");
      for (const auto& m : manifest->default_set->members) {
        // Members without a colon are local: in "core:window", "allow-title" becomes
        // "core:window:allow-title", while "other:default" is used as written.
        std::string full = m.find(':') == std::string::npos ? manifest->key + ":" + m : m;
        result = grant(full, target, extra_allow, extra_deny, visiting);
        // The first failing member ends the expansion; members before it have already granted.
        if (!result) break;
      }
    } else {
      auto it = manifest->permissions.find(name);
      if (it == manifest->permissions.end()) {
        result = fail("unknown permission \"" + reference + "\"");
      } else {
        apply(*manifest, it->second, target, extra_allow, extra_deny);
      }
    }
    // Removing the reference lets later siblings reach the same permission again without a false
    // cycle.
    visiting.erase(reference);
    return result;
  }

  void apply(const Manifest& manifest, const Permission& p, const Target& target,
             const std::vector<Json>& extra_allow, const std::vector<Json>& extra_deny) {
    // The permission's own entries come first, then the capability's extras.
    GrantScope scope{p.scope_allow, p.scope_deny};
    scope.allow.insert(scope.allow.end(), extra_allow.begin(), extra_allow.end());
    scope.deny.insert(scope.deny.end(), extra_deny.begin(), extra_deny.end());
    const bool scoped = !scope.allow.empty() || !scope.deny.empty();
    // A permission without commands adds its entries to its plugin's global scope, shared by every
    // window whatever the target; resolve_access appends that scope to every admitted command of
    // the plugin.
    if (p.allow_commands.empty() && p.deny_commands.empty()) {
      auto& global = authority_.global_scopes[manifest.plugin];
      global.allow.insert(global.allow.end(), scope.allow.begin(), scope.allow.end());
      global.deny.insert(global.deny.end(), scope.deny.begin(), scope.deny.end());
      return;
    }
    std::optional<int> scope_id;
    // Each scoped application gets a new id from 1 upward, so the same permission granted twice
    // yields two command scopes.
    if (scoped) {
      scope_id = next_scope_id_++;
      authority_.command_scopes[*scope_id] = std::move(scope);
    }
    // One grant is copied under every command key, e.g. allow ["title"] in plugin "window" adds it
    // under "plugin:window|title".
    CommandGrant grant{target.local, target.windows, target.webviews, scope_id};
    for (const auto& command : p.allow_commands) {
      authority_.allowed[plugin_command_key(manifest.plugin, command)].push_back(grant);
    }
    for (const auto& command : p.deny_commands) {
      authority_.denied[plugin_command_key(manifest.plugin, command)].push_back(grant);
    }
  }

  std::map<std::string, Manifest> manifests_;
  AccessAuthority authority_;
  int next_scope_id_ = 1;
};

}  // namespace

// Every command allowed by some permission must be denied by some permission and the reverse; the
// sets drop duplicates and iterate sorted, so the first missing command in byte order is reported.
ErrorOr<void> check_manifest(const Json& doc) {
  const Manifest m = TRY(parse_manifest(doc));
  std::set<std::string> allowed, denied;
  for (const auto& [id, p] : m.permissions) {
    allowed.insert(p.allow_commands.begin(), p.allow_commands.end());
    denied.insert(p.deny_commands.begin(), p.deny_commands.end());
  }
  for (const auto& command : allowed) {
    if (!denied.contains(command))
      return manifest_error(m.key, "no deny permission for " + command);
  }
  for (const auto& command : denied) {
    if (!allowed.contains(command)) {
      return manifest_error(m.key, "no allow permission for " + command);
    }
  }
  if (!m.default_set) return manifest_error(m.key, "no default set");
  return {};
}

ErrorOr<AccessAuthority> resolve_grants(const std::vector<Json>& manifests,
                                        const std::vector<Json>& capabilities) {
  std::map<std::string, Manifest> by_key;
  for (const auto& doc : manifests) {
    Manifest parsed = TRY(parse_manifest(doc));
    std::string key = parsed.key;
    // emplace keeps the first manifest and reports false on a repeated key.
    if (!by_key.emplace(key, std::move(parsed)).second) {
      return fail("two manifests have the key \"" + key + "\"");
    }
  }
  Resolver resolver(std::move(by_key));
  for (const auto& capability : capabilities) {
    TRY(resolver.grant_capability(capability));
  }
  return resolver.release();
}

}  // namespace shell
