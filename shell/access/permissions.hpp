// The permission vocabulary: plugin manifests name per-command allow and deny permissions and a
// default set; capabilities grant permissions to windows. Resolving them gives the
// AccessAuthority that the shell checks on every plugin call. The build resolves the program's
// own manifests and capabilities once (tools/resolve-grants), so nothing is parsed at run time.
//
// Manifest:   {"key": "core:window", "plugin": "window",
//              "default": {"description": "...", "permissions": ["allow-title", "other:default"]},
//              "permissions": [{"identifier": "allow-title", "description": "...",
//                               "commands": {"allow": ["title"], "deny": []},
//                               "scope": {"allow": [...], "deny": [...]}}],
//              "scope": <schema of the plugin's scope entries>}
// Capability: {"identifier": "...", "description": "...", "local": true, "windows": ["main"],
//              "webviews": [], "permissions": ["core:default",
//                                             {"identifier": "opener:allow-open-path",
//                                              "allow": [...], "deny": [...]}]}
//
// A permission is named by its manifest's key, a colon and its name; "<key>:default" names the
// manifest's default set. Every reference grants anew (a permission reached twice grants twice).
// A scoped permission with commands gets a command scope of its own; one without commands adds
// its entries to its plugin's global scope.
#pragma once

#include <vector>

#include "shell/access/acl.hpp"
#include "shell/base/json.hpp"
#include "shell/base/result.hpp"

namespace shell {

ErrorOr<AccessAuthority> resolve_grants(const std::vector<Json>& manifests,
                                        const std::vector<Json>& capabilities);

// Checks one manifest's form on its own: keys, one-line descriptions, an allow and a deny
// permission for every command it names.
ErrorOr<void> check_manifest(const Json& manifest);

}  // namespace shell
