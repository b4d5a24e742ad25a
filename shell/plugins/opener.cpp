/*
 * Implements the "opener" plugin. open_url and open_path hand a scope-checked target to the
 * desktop's default handler through GIO. reveal_item_in_dir asks the file manager over D-Bus to
 * show files, falling back to opening the first file's folder. Each desktop call is asynchronous:
 * the command returns at once, and the reply is sent from a GLib callback that takes back the heap
 * state passed as user data.
 */
#include "shell/plugins/opener.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "shell/app/command_table.hpp"
#include "shell/base/glib_ref.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/page/page_scripts.hpp"

namespace shell {

namespace opener {

namespace {

// `star_crosses_separator`: whether a single "*" may span "/" ("**" always does). Patterns
// hold a star or two, so trying every split is cheap.
bool glob(std::string_view pattern, std::string_view text, bool star_crosses_separator) {
  // Matches the literal text before the first star, character by character.
  std::size_t p = 0, t = 0;
  while (p < pattern.size() && pattern[p] != '*') {
    if (t == text.size() || pattern[p] != text[t]) return false;
    ++p;
    ++t;
  }
  // With no star left, the pattern matches only if the text is used up too.
  if (p == pattern.size()) return t == text.size();
  // A double star crosses separators even in path mode; a run of three or more stars is collapsed
  // and treated the same way.
  const bool any = star_crosses_separator || (p + 1 < pattern.size() && pattern[p + 1] == '*');
  while (p < pattern.size() && pattern[p] == '*') ++p;
  std::string_view rest = pattern.substr(p);
  for (std::size_t k = t; k <= text.size(); ++k) {
    if (glob(rest, text.substr(k), star_crosses_separator)) return true;
    if (k < text.size() && !any && text[k] == '/') break;
  }
  return false;
}

bool any_matches(const std::vector<Json>& entries, std::string_view kind, std::string_view target) {
  for (const auto& entry : entries) {
    if (!entry.is_object()) continue;
    auto it = entry.find(std::string(kind));
    if (it == entry.end() || !it->is_string()) continue;
    // A "*" crosses "/" only in url entries; entries that are not objects, or whose field of this
    // kind is not a string, are skipped.
    if (glob(it->get_ref<const std::string&>(), target, kind == "url")) return true;
  }
  return false;
}

}  // namespace

bool scope_admits(const ResolvedScope& scope, std::string_view kind, std::string_view target) {
  // The desktop would be handed the text only up to a NUL character.
  if (target.find('\0') != std::string_view::npos) return false;
  // Deny wins over allow, and an empty allow list admits nothing.
  return any_matches(scope.allow, kind, target) && !any_matches(scope.deny, kind, target);
}

void open_with_default_handler(const std::string& target, std::function<void(ErrorOr<void>)> done) {
  std::string uri = target;
  // Absolute paths are converted to file URIs; any other target is passed on unchanged as a URI.
  if (!target.empty() && target.front() == '/') {
    GError* error = nullptr;
    gchar* converted = g_filename_to_uri(target.c_str(), nullptr, &error);
    if (!converted) {
      std::string text = error->message;
      g_error_free(error);
      return done(fail("Failed to open " + target + ": " + text));
    }
    uri = converted;
    g_free(converted);
  }
  using Pending = std::pair<std::string, std::function<void(ErrorOr<void>)>>;
  // The callback adopts the pending pair into a unique_ptr, so it is freed on both outcomes; error
  // texts name the original target, not the converted URI.
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return pending->second({});
        std::string text = error ? error->message : "no handler";
        if (error) g_error_free(error);
        pending->second(fail("Failed to open " + pending->first + ": " + text));
      },
      new Pending(target, std::move(done)));
}

}  // namespace opener

namespace {

// Shows files selected in the desktop's file manager; when none answers on the session bus,
// opens the folder of the first one instead. Nothing here waits: the bus is reached, the file
// manager asked and the folder opened each by an asynchronous call that answers the page's.
struct Reveal {
  std::vector<std::string> files;
  ReplyRoute reply;

  void open_folder() {
    // reveal_item_in_dir only starts a Reveal with a non-empty list of absolute paths, so front()
    // and parent_path are well defined.
    auto folder = std::filesystem::path(files.front()).parent_path().string();
    opener::open_with_default_handler(
        folder, [reply = reply](ErrorOr<void> opened) { answer(reply, std::move(opened)); });
  }

  static void start(std::unique_ptr<Reveal> reveal) {
    // Ownership passes to GLib as user data and is taken back in on_bus.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Reveal::on_bus, reveal.release());
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GRef<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
    if (!bus) return reveal->open_folder();
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& file : reveal->files) {
      gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      if (uri) g_variant_builder_add(&uris, "s", uri);
      g_free(uri);
    }
    // NO_AUTO_START leaves a file manager that is not running unstarted, and the call gives up
    // after 5000 ms; either failure falls back to opening the folder.
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &Reveal::on_shown, reveal.release());
  }

  static void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GVariant* shown = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!shown) return reveal->open_folder();
    g_variant_unref(shown);
    answer(reveal->reply, {});
  }
};

// The desktop's default handler answers the page once it has opened the target, or failed to.
ErrorOr<void> open_target(PluginHost&, CommandInvocation& call) {
  // open_url and open_path share this handler; the command name picks both the argument read and
  // the scope kind checked.
  const bool url = call.command == "open_url";
  const char* arg = url ? "url" : "path";
  auto target = TRY(text_argument(call, arg, "expected a text"));
  // Only the desktop's default handler opens anything: a program named by the page would let the
  // page choose what runs.
  if (!json_argument(call, "with").is_null())
    return fail("Opening with a named program is not allowed");
  if (!opener::scope_admits(call.scope, arg, target))
    return fail(std::string(url ? "Not allowed to open url " : "Not allowed to open path ") +
                target);
  opener::open_with_default_handler(
      target, [reply = call.reply](ErrorOr<void> opened) { answer(reply, std::move(opened)); });
  return {};
}

ErrorOr<void> reveal_item_in_dir(PluginHost&, CommandInvocation& call) {
  std::vector<std::string> files;
  const Json& list = json_argument(call, "paths");
  const Json& path = json_argument(call, "path");
  // A "paths" array takes precedence over a single "path", and non-string items are skipped.
  if (list.is_array()) {
    for (const auto& item : list) {
      if (item.is_string()) files.push_back(item.get<std::string>());
    }
  } else if (path.is_string()) {
    files.push_back(path.get<std::string>());
  }
  if (files.empty())
    return fail(invalid_args_text("paths", call.command, "expected a list of paths"));
  // A path the grants do not name is refused before anything is learnt of it.
  for (const auto& file : files) {
    if (!opener::scope_admits(call.scope, "path", file))
      return fail("Not allowed to open path " + file);
  }
  // Relative paths, paths holding a NUL and paths whose existence check fails are all reported as
  // missing.
  for (const auto& file : files) {
    std::error_code error;
    if (file.empty() || file.front() != '/' || file.find('\0') != std::string::npos ||
        !std::filesystem::exists(file, error)) {
      return fail("Path does not exist: " + file);
    }
  }
  Reveal::start(std::make_unique<Reveal>(Reveal{std::move(files), call.reply}));
  return {};
}

class OpenerPlugin final : public TablePlugin {
 public:
  explicit OpenerPlugin(bool open_links_on_click)
      : TablePlugin("opener",
                    {
                        command("open_url", Run::kInOrder, open_target),
                        command("open_path", Run::kInOrder, open_target),
                        command("reveal_item_in_dir", Run::kInOrder, reveal_item_in_dir),
                    }),
        open_links_on_click_(open_links_on_click) {}

  std::vector<std::string> page_scripts() const override {
    if (!open_links_on_click_) return {};
    return {std::string(page_scripts::open_links_js)};
  }

 private:
  bool open_links_on_click_;
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin(bool open_links_on_click) {
  return std::make_unique<OpenerPlugin>(open_links_on_click);
}

}  // namespace shell
