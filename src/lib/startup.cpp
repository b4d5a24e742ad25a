#include "src/lib/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "config/app_context.hpp"
#include "config/hosts.hpp"
#include "shell/app/app_builder.hpp"
#include "shell/base/atomic_file.hpp"
#include "shell/base/thread.hpp"
#include "shell/platform/graphics.hpp"
#include "shell/platform/malloc_arenas.hpp"
#include "shell/plugins/deep_link.hpp"
#include "shell/plugins/opener.hpp"
#include "shell/plugins/os.hpp"
#include "shell/plugins/process.hpp"
#include "shell/plugins/single_instance.hpp"
#include "shell/plugins/updater.hpp"
#include "shell/plugins/websocket.hpp"
#include "shell/shell_runner.hpp"
#include "src/lib/commands/data_folder.hpp"
#include "src/lib/discord_rpc.hpp"
#include "src/lib/dispatch.hpp"
#include "src/lib/second_instance.hpp"

namespace velmora {

namespace {

// Any failure of any step means no connection, silently.
std::optional<PresenceConnection> open_presence_connection() {
  auto connection = presence_connection_new(config::kDiscordApplicationId);
  if (!connection) return std::nullopt;
  if (!presence_connect(connection.value())) return std::nullopt;
  return connection.release_value();
}

// A write cut short by a crash or a quit leaves its temporary file; one a day old belongs to no
// write still under way. Swept on the blocking pool, so a large data folder does not hold up the
// window.
shell::ErrorOr<void> on_setup(shell::App& app) {
  if (auto folder = resolve_data_folder(app.config().identifier)) {
    app.runtime().spawn_blocking([folder = folder.release_value()] {
      shell::remove_stale_replacement_temporaries(folder, kStaleTemporaryAge);
    });
  }
  return {};
}

}  // namespace

void run_application(StartupHooks hooks) {
  // 1-2. The builder and the program's seven plugins, in this order.
  shell::AppBuilder builder = shell::new_app_builder();
  shell::add_plugin(builder, shell::make_os_plugin());
  shell::add_plugin(builder, shell::make_websocket_plugin());
  shell::add_plugin(builder, shell::make_process_plugin());
  shell::add_plugin(builder, shell::make_updater_plugin());
  shell::add_plugin(builder, shell::make_opener_plugin(/*open_links_on_click=*/true));
  shell::add_plugin(builder, shell::make_deep_link_plugin());
  shell::add_plugin(builder, shell::make_single_instance_plugin(second_instance_reporter()));

  // 3-4. The Discord presence connection, made once, under the shell's management.
  auto discord = std::make_shared<DiscordRPC>();
  discord->connection = open_presence_connection();
  shell::manage_state(builder, discord);

  // 5-6. The command handler and the set-up hook.
  shell::set_command_handler(builder, &dispatch_command);
  shell::set_setup_hook(builder, &on_setup);

  // 7. The application context, built on its own thread with a large stack.
  std::function<shell::CompiledContext()> build =
      hooks.build_context ? hooks.build_context : &config::build_app_context;
  auto thread =
      shell::spawn_thread<shell::CompiledContext>(kContextThreadName, kContextThreadStack, build);
  if (!thread) {
    std::fprintf(stderr, "failed to spawn the context thread with an 8 MiB stack: %s\n",
                 thread.error().c_str());
    std::exit(101);
  }
  shell::CompiledContext context;
  try {
    context = shell::join_thread(thread.release_value());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::fputs("the generated context failed during its creation\n", stderr);
    std::_Exit(101);
  } catch (...) {
    std::fputs("the generated context failed during its creation\n", stderr);
    std::_Exit(101);
  }

  // 8-9. The shell builds the application and runs its loop, which ends the process.
  auto app = shell::build_app(std::move(builder), std::move(context), shell::current_launch_info());
  if (!app) {
    std::fprintf(stderr, "error while running velmora application: %s\n", app.error().c_str());
    std::exit(101);
  }
  shell::run_event_loop(app.release_value());
}

void executable_main() { run_application(); }

int start_language_runtime(void (*main)()) {
  try {
    main();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fatal: %s\n", error.what());
  } catch (...) {
    std::fputs("fatal: unknown failure\n", stderr);
  }
  return 101;
}

int process_entry(int, char**) {
  // Before any thread or WebKit process starts, so that all of them keep to the limit and the
  // renderer's choice.
  shell::platform::limit_malloc_arenas();
  shell::platform::settle_web_renderer();
  return start_language_runtime(&executable_main);
}

}  // namespace velmora
