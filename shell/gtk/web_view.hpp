// The web context with its per-user profile folders, and the web view our page runs in.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/context/context.hpp"

namespace shell {

// A new context keeping local storage under `profile`/data and the cache under `profile`/cache,
// with its web processes in WebKit's sandbox; every download it starts is cancelled.
WebKitWebContext* create_web_context(const std::filesystem::path& profile);

// A new (sunk, owned) view: media plays without a gesture; the clipboard is written only on the
// user's gesture and read by no frame; on a machine without a GPU the page is drawn without the
// GL compositor.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               const WindowDefinition& definition, bool automation);

}  // namespace shell
