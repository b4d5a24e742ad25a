#include "shell/shell_runner.hpp"

#include <gtk/gtk.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "shell/gtk/confined_display.hpp"
#include "shell/gtk/webview_host.hpp"
#include "shell/platform/paths.hpp"
#include "shell/plugins/core.hpp"

namespace shell {

namespace {

// How long the program, once its window is gone, waits for the writes it has queued.
constexpr std::chrono::seconds kLastWritesLimit{3};

[[noreturn]] void stop_with(const std::string& text) {
  std::fprintf(stderr, "error while running velmora application: %s\n", text.c_str());
  std::exit(101);
}

// Replies and channel messages from worker threads join the main loop here. On the main thread
// itself the job runs at once, so synchronous commands answer before the dispatcher returns.
void post_to_main_loop(std::function<void()> job) {
  if (g_main_context_is_owner(g_main_context_default())) {
    job();
    return;
  }
  auto* boxed = new std::function<void()>(std::move(job));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

LaunchInfo launch_info_from(std::vector<std::string> arguments) {
  LaunchInfo launch;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0 && arguments[i] == "--automation") {
      launch.automation = true;
      continue;
    }
    launch.arguments.push_back(std::move(arguments[i]));
  }
  std::error_code error;
  launch.working_directory = std::filesystem::current_path(error);
  return launch;
}

LaunchInfo current_launch_info() { return launch_info_from(platform::process_arguments()); }

ErrorOr<std::unique_ptr<App>> build_app(AppBuilder builder, CompiledContext context,
                                        LaunchInfo launch) {
  if (sodium_init() < 0) return fail("libsodium could not be initialised");
  for (auto& plugin : make_builtin_plugins()) add_plugin(builder, std::move(plugin));
  auto app = std::make_unique<App>(std::move(builder), std::move(context), std::move(launch));
  app->set_main_poster(&post_to_main_loop);
  InitOutcome outcome = TRY(app->initialize_plugins());
  if (outcome.exit_process) app->request_exit(outcome.exit_code);
  return app;
}

void run_event_loop(std::unique_ptr<App> app) {
  if (app->exit_requested()) {
    std::fflush(stdout);
    std::exit(app->exit_code());
  }
  // The window's class (X11) and application id (Wayland) come from the program name; both and the
  // themed icon name carry the identifier, which names the installed desktop entry and icons, so
  // the desktop groups the window under its launcher.
  const std::string& identifier = app->config().identifier;
  g_set_prgname(identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) stop_with("cannot open the display");
  // The page's web process will run sandboxed and must reach the same display; WebKit would
  // abort the program with its own words if it cannot.
  if (auto problem = confined_display_problem()) stop_with(*problem);
  gdk_set_program_class(identifier.c_str());  // after GTK's start, which sets a capitalised one
  gtk_window_set_default_icon_name(identifier.c_str());
  if (auto setup = app->run_setup_hook(); !setup) stop_with(setup.error());
  if (app->config().windows.empty()) stop_with("no window is configured");

  // Ends the loop from anywhere; the window's destruction ends it too.
  app->on_exit = [](int) { gtk_main_quit(); };
  auto profile = platform::settled_profile_dir(identifier);
  if (!profile) stop_with(profile.error());
  {
    WebviewHost host(*app, app->config().windows.front(), profile.value());
    gtk_main();
  }
  int code = app->exit_code();
  // The application is not destroyed (plugins' threads may still be waiting on the network), so
  // the writer's queue would go with the process: the page's last cookie write, posted an instant
  // before the window closed, would be lost. A stuck disk does not keep the program from ending.
  if (!app->writer().wait_until_landed(kLastWritesLimit)) {
    g_message("ending with file writes still pending");
  }
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace shell
