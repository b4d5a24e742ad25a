// The references the program's own figures are measured against: a bare GTK 3 + WebKitGTK page
// (no React, none of our code) timing, in the page, what WebKitGTK itself costs:
//  - a script-message round trip whose handler answers at once with a short string;
//  - a fetch() of a 2 MiB body from a custom URI scheme (the path byte replies took before);
//  - the page's own copy of 2 MiB (Uint8Array.prototype.slice) and JSON.parse of the same bytes
//    as a number array.
// Prints one JSON object and ends. Needs a display (Xvfb).
//   build/bench/webkit_reference
// With a page address it shows that page instead, in a view made as our program makes its own
// (shell::create_web_view), until it is ended; the page reports its own figures to whoever
// serves it.
//   build/bench/webkit_reference --page http://127.0.0.1:PORT/
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/gtk/web_view.hpp"

namespace {

constexpr std::size_t kBodySize = 2 * 1024 * 1024;

constexpr const char* kPage = R"HTML(<!doctype html><meta charset="utf-8"><script>
const handler = window.webkit.messageHandlers.bare;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
(async () => {
  // The page's clock is coarse (1 ms): round trips are timed in batches.
  const trips = [];
  for (let batch = 0; batch < 10; ++batch) {
    const t = performance.now();
    for (let i = 0; i < 1000; ++i) await handler.postMessage("ping");
    trips.push((performance.now() - t) / 1000);
  }
  const fetches = [];
  let last;
  for (let i = 0; i < 10; ++i) {
    const t = performance.now();
    last = new Uint8Array(await (await fetch("ref://page/body")).arrayBuffer());
    fetches.push(performance.now() - t);
  }
  const slices = [];
  for (let i = 0; i < 20; ++i) {
    const t = performance.now();
    for (let k = 0; k < 10; ++k) last.slice();
    slices.push((performance.now() - t) / 10);
  }
  const text = JSON.stringify(Array.from(last));
  const parses = [];
  for (let i = 0; i < 5; ++i) {
    const t = performance.now();
    Uint8Array.from(JSON.parse(text));
    parses.push(performance.now() - t);
  }
  handler.postMessage(JSON.stringify({ bytes: last.length, roundTripMs: median(trips),
    schemeFetchMs: median(fetches), pageCopyMs: median(slices), jsonParseMs: median(parses) }));
})();
</script>)HTML";

std::vector<std::uint8_t>& body() {
  static std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kBodySize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 131) & 0xFF);
    return b;
  }();
  return bytes;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  GBytes* bytes = path == "/body"
                      ? g_bytes_new_static(body().data(), body().size())
                      : g_bytes_new_static(kPage, std::char_traits<char>::length(kPage));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(
      response, path == "/body" ? "application/octet-stream" : "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  char* text = jsc_value_to_string(message);
  if (std::string(text) != "ping") {
    std::printf("%s\n", text);
    std::fflush(stdout);
    gtk_main_quit();
  }
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "pong");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "ref", on_scheme, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), "ref");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                   nullptr);
  // A page of its own gets our program's own view (media plays without a gesture, no compositor
  // where no GPU render node is there); the built-in page keeps WebKitGTK's defaults.
  const bool own_page = argc == 3 && std::strcmp(argv[1], "--page") == 0;
  GtkWidget* view =
      own_page
          ? GTK_WIDGET(shell::create_web_view(context, content, shell::WindowDefinition{}, false))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                    "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), own_page ? argv[2] : "ref://page/index.html");
  gtk_main();
  return 0;
}
