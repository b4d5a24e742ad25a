#include "shell/plugins/process.hpp"

#include <glib.h>

#include <vector>

#include "shell/app/app.hpp"
#include "shell/platform/paths.hpp"

namespace shell {

namespace {

// Starts the program again with the same arguments, detached from this process.
ErrorOr<void> start_again(const App& app) {
  auto exe = TRY(platform::executable_path());
  std::vector<std::string> args{exe.string()};
  const auto& launch = app.launch().arguments;
  if (launch.size() > 1) args.insert(args.end(), launch.begin() + 1, launch.end());
  std::vector<gchar*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  std::string cwd = app.launch().working_directory.string();
  if (!g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), nullptr, G_SPAWN_DEFAULT,
                     nullptr, nullptr, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return fail(text);
  }
  return {};
}

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool handle(App& app, PluginCall& call) override {
    if (call.command == "exit") {
      int code = 0;
      if (call.args.is_object() && call.args.contains("code") &&
          call.args["code"].is_number_integer()) {
        code = call.args["code"].get<int>();
      }
      app.request_exit(code);
      return true;
    }
    if (call.command == "restart") {
      if (auto started = start_again(app); !started) {
        call.reply.deliver(CommandReply::failure(started.error()));
        return true;
      }
      app.request_exit(0);
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace shell
