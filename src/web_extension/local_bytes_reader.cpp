// The web process extension behind read_local_file's fast path: our own top-level page gets a
// function that reads a file of the data folder straight into a Uint8Array that JavaScriptCore
// allocated (memory the extension owned would abort the process), one copy from the page cache,
// instead of the command's reply waiting under a token for a custom-scheme fetch.
//
// The function is defined only in the main world of the main frame while it shows our origin,
// and checks that again on every call. It answers each call once: with the bytes, or with null,
// and the page then asks the command, whose answer (bytes or error text) is the final one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "shell/gtk/jsc_text.hpp"
#include "shell/gtk/local_bytes_contract.hpp"
#include "shell/page/page_origin.hpp"
#include "src/lib/commands/local_files.hpp"

namespace {

// The data folder the program named at start.
velmora::DataFolder& data_folder() {
  static velmora::DataFolder folder = shell::fail("unknown path");
  return folder;
}

bool shows_our_page(const char* uri) { return uri && shell::is_own_page(uri); }

// Files larger than this go the command's way, read off the page's thread.
constexpr off_t kLargestDirectRead = 64 * 1024 * 1024;

// A plain file is read directly into the typed array's memory. Anything else is null, for the
// command to answer: what could block the page's thread (a pipe waits for its writer) or hold it
// long (a very large file), and every failure, so that error texts stay the command's own.
JSCValue* read_into_typed_array(JSCContext* context, const std::string& path) {
  // Not blocking: a pipe opens at once here, and is then left to the command.
  auto opened = velmora::open_local_file(data_folder(), path, O_NONBLOCK);
  if (!opened) return jsc_value_new_null(context);
  const int fd = opened.value().get();
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestDirectRead) {
    return jsc_value_new_null(context);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  gsize length = 0;
  auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, &length));
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::read(fd, data + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  std::uint8_t probe;
  ssize_t more = filled == size ? ::read(fd, &probe, 1) : 0;
  if (filled != size || more != 0) {
    // A failed read, or a file that changed size while read.
    g_object_unref(array);
    return jsc_value_new_null(context);
  }
  return array;
}

struct Reader {
  WebKitWebExtension* extension;
  guint64 page_id;
};

JSCValue* on_read(JSCValue* argument, gpointer user) {
  auto* reader = static_cast<Reader*>(user);
  JSCContext* context = jsc_context_get_current();
  // The path exactly as the page gave it: a NUL inside must reach the check that refuses it.
  const std::string path = shell::whole_text(argument);
  WebKitWebPage* page = webkit_web_extension_get_page(reader->extension, reader->page_id);
  // Not our page: nothing is read, and the command refuses the call as it refuses any other.
  if (!page || !shows_our_page(webkit_web_page_get_uri(page))) return jsc_value_new_null(context);
  return read_into_typed_array(context, path);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer extension) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  if (!shows_our_page(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* reader =
      new Reader{static_cast<WebKitWebExtension*>(extension), webkit_web_page_get_id(page)};
  JSCValue* function = jsc_value_new_function(
      context, kLocalBytesReader, G_CALLBACK(on_read), reader,
      [](gpointer data) { delete static_cast<Reader*>(data); }, JSC_TYPE_VALUE, 1, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kLocalBytesReader, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  auto* start = const_cast<GVariant*>(data);
  // An earlier program's data has another form, and is refused as well.
  if (!start || !g_variant_is_of_type(start, G_VARIANT_TYPE(kLocalBytesInitFormat))) return;
  const char* folder = nullptr;
  const char* build = nullptr;
  g_variant_get(start, "(&s&s)", &folder, &build);
  // A program of another build may confine paths otherwise: its page reads through the command.
  if (!folder[0] || std::string_view(build) != kLocalBytesBuild) return;
  data_folder() = std::filesystem::path(folder);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), extension);
}
